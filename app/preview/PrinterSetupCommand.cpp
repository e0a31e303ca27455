#include "preview/PrinterSetupCommand.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <memory>

#include "preview/ChosenPrinter.h"
#include "preview/TQRPrintDialog.h"
#include "report/TQuickRep.h"

namespace PrinterSetupCommand {

Outcome run(TQuickRep& report, int pageCount, QWidget* parent) {
    // Settings and orientation change only while no generation reads them.
    if (report.isBusy()) return Outcome::Refused;
    // The names only: the full list makes a print device for every queue.
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (names.isEmpty()) return Outcome::NoPrinter;

    TQuickRepPrinterSettings& settings = report.PrinterSettings;
    // The chosen printer with its own default settings.
    const auto printer = std::make_unique<QPrinter>(
        QPrinterInfo::printerInfo(chosenPrinterName(names, settings.PrinterIndex)),
        QPrinter::HighResolution);
    printer->setPageOrientation(report.Page.orientation() == TPrinterOrientation::poLandscape
                                    ? QPageLayout::Landscape
                                    : QPageLayout::Portrait);
    printer->setCopyCount(std::max(1, settings.Copies));

    TQRPrintDialog dialog(*printer, pageCount, parent);
    if (!dialog.exec()) return Outcome::Cancelled;
    if (report.isBusy()) return Outcome::Refused;

    // The dialog's copy count lands on the printer; a single copy there means the printer's own
    // count applies, which on this platform is that same figure.
    settings.Copies = std::max(1, printer->copyCount());
    // Asked again: printers may have come or gone while the dialog was open.
    settings.PrinterIndex =
        printerIndexOf(QPrinterInfo::availablePrinterNames(), printer->printerName());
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
    return Outcome::Stored;
}

}  // namespace PrinterSetupCommand
