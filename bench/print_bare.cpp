// The reference for a print's hand-off: one page with a line, through a QPrinter on the
// default CUPS printer. Marks "print-start" before the printer object is made and
// "handed-off" once QPainter::end() has returned (Qt has then handed the job to CUPS).

#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <cstdio>

#include "BenchMark.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    reportMark("print-start");
    QPrinter printer;
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) {
        std::fprintf(stderr, "print_bare: no printer\n");
        return 1;
    }
    printer.setDocName(QStringLiteral("print_bare"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        std::fprintf(stderr, "print_bare: the printer did not start\n");
        return 1;
    }
    painter.drawLine(100, 100, 1000, 100);
    if (!painter.end()) {
        std::fprintf(stderr, "print_bare: the printer did not finish\n");
        return 1;
    }
    reportMark("handed-off");
    return 0;
}
