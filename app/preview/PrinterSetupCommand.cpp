#include "preview/PrinterSetupCommand.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <memory>

#include "preview/ChosenPrinter.h"
#include "preview/TQRPrintDialog.h"
#include "report/TQuickRep.h"

namespace PrinterSetupCommand {

namespace {

int indexOfPrinter(const QString& name) {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (qsizetype i = 0; i < printers.size(); ++i)
        if (printers.at(i).printerName() == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

Result run(TQuickRep& report, int pageCount, QWidget* parent) {
    // Settings and orientation change only while no generation reads them.
    if (report.isBusy()) return Result{Outcome::Refused, {}};
    if (QPrinterInfo::availablePrinters().isEmpty())
        return Result{Outcome::Failed, kNoPrinterMessage};

    TQuickRepPrinterSettings& settings = report.PrinterSettings;
    // The chosen printer with its own default settings.
    const auto printer =
        std::make_unique<QPrinter>(chosenPrinter(settings.PrinterIndex), QPrinter::HighResolution);
    printer->setPageOrientation(report.Page.orientation() == TPrinterOrientation::poLandscape
                                    ? QPageLayout::Landscape
                                    : QPageLayout::Portrait);
    printer->setCopyCount(std::max(1, settings.Copies));

    TQRPrintDialog dialog(*printer, pageCount, parent);
    if (!dialog.exec()) return Result{Outcome::Cancelled, {}};
    if (report.isBusy()) return Result{Outcome::Refused, {}};

    // The dialog's copy count lands on the printer; a single copy there means the printer's own
    // count applies, which on this platform is that same figure.
    settings.Copies = std::max(1, printer->copyCount());
    settings.PrinterIndex = indexOfPrinter(printer->printerName());
    if (dialog.rangeChosen()) {
        settings.FirstPage = dialog.fromPage();
        settings.LastPage = dialog.toPage();
    } else {
        settings.FirstPage = 0;
        settings.LastPage = 0;
    }
    report.setOrientation(printer->pageLayout().orientation() == QPageLayout::Landscape
                              ? TPrinterOrientation::poLandscape
                              : TPrinterOrientation::poPortrait);
    return Result{Outcome::Stored, {}};
}

}  // namespace PrinterSetupCommand
