// The reference for a print's hand-off: a bare one-page QPrinter job on the default CUPS
// printer, made fair to the program's print of the medical prescription: the same printer
// mode and page (A4 landscape), one line, and one text in each of the form's three faces
// (Courier New, Courier New bold, MS Sans Serif, 10 points), so that the PDF embeds the same
// fonts. Marks "print-start" before the printer object is made and "handed-off" once
// QPainter::end() has returned (Qt has then handed the job to CUPS).

#include <QApplication>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <cstdio>

#include "BenchMark.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    reportMark("print-start");
    QPrinter printer(QPrinter::HighResolution);
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) {
        std::fprintf(stderr, "print_bare: no printer\n");
        return 1;
    }
    printer.setDocName(QStringLiteral("print_bare"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer)) {
        std::fprintf(stderr, "print_bare: the printer did not start\n");
        return 1;
    }
    painter.drawLine(100, 100, 1000, 100);
    struct Face {
        const char* family;
        bool bold;
        const char* text;
    };
    const Face faces[] = {{"Courier New", false, "Dados da Internação"},
                          {"Courier New", true, "<<Prescrição Médica>>"},
                          {"MS Sans Serif", false, "Ord"}};
    int y = 400;
    for (const Face& face : faces) {
        QFont font(QString::fromLatin1(face.family));
        font.setPointSize(10);
        font.setBold(face.bold);
        painter.setFont(font);
        painter.drawText(200, y, QString::fromUtf8(face.text));
        y += 300;
    }
    if (!painter.end()) {
        std::fprintf(stderr, "print_bare: the printer did not finish\n");
        return 1;
    }
    reportMark("handed-off");
    return 0;
}
