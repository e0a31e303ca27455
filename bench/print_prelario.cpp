// A print through the program's Print command path (ReportPrinting::printReport) to the
// report's chosen printer, the default one. Before the print the process is brought to where
// the program stands when Print is pressed in a preview: the form read, its page composed once
// for the preview, the widget style and fonts in use; no window is shown for that. Marks
// "print-start" just before the print and "handed-off" once the job is with CUPS.
//
//   print_prelario [FORM.xml]     default qPrescricaoMedica.xml

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <exception>

#include "BenchForms.h"
#include "BenchMark.h"
#include "preview/ReportPrinting.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString file =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("qPrescricaoMedica.xml");
    std::unique_ptr<TQuickRep> report;
    try {
        report = loadBenchForm(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print_prelario: %s\n", e.what());
        return 1;
    }
    {
        const OutputPaper paper = formPaper(*report);
        PicturePageDestination preview(paper, 96);
        if (!composeReport(*report, preview, paper).ok()) {
            std::fprintf(stderr, "print_prelario: the form did not compose\n");
            return 1;
        }
        QWidget styled;
        styled.ensurePolished();
    }

    reportMark("print-start");
    const ReportPrinting::Result result = ReportPrinting::printReport(*report);
    if (result.outcome != ReportPrinting::Outcome::Printed) {
        std::fprintf(stderr, "print_prelario: not printed (%d): %s\n",
                     static_cast<int>(result.outcome), qPrintable(result.error));
        return 1;
    }
    reportMark("handed-off");
    return 0;
}
