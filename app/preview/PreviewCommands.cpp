/*
 * Carries out the preview's setup, print, save and load commands and installs them as its actions.
 * Failures leave as exceptions, while a missing report or an empty file name ends the command
 * quietly. Saving takes finished pages from the printer object; printing does so only for loaded
 * pages and otherwise prints the report itself. Loading reads the file and works out its paper
 * before the preview is touched.
 */
#include "preview/PreviewCommands.h"

#include <QFileInfo>
#include <optional>
#include <stdexcept>

#include "preview/PreviewActions.h"
#include "preview/PrinterSetupCommand.h"
#include "preview/PrintingSystem.h"
#include "preview/ReportPrinting.h"
#include "preview/SaveLoadDialogs.h"
#include "preview/SavedPages.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"
#include "report/Measures.h"

namespace PreviewCommands {

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// No printer listed: a scheduler that cannot be reached lists none either, and that is a
// failure of the printing system, not a machine without printers.
void failIfPrintingSystemDown() {
    if (const auto down = PrintingSystem::unreachable()) fail(*down);
}

// NoPrinter throws only when the printing system is unreachable; otherwise it passes without an
// error, as do the remaining outcomes.
void failIfFailed(const ReportPrinting::Result& result) {
    if (result.outcome == ReportPrinting::Outcome::Failed) fail(result.error);
    if (result.outcome == ReportPrinting::Outcome::NoPrinter) failIfPrintingSystemDown();
}

}  // namespace

void printerSetup(TQRStandardPreview& preview) {
    TQuickRep* report = preview.report();
    if (!report) return;
    if (PrinterSetupCommand::run(*report, preview.printerObject()->pageCount(), &preview) ==
        PrinterSetupCommand::Outcome::NoPrinter) {
        // Comes first because it throws the more exact cause; the plain message is reached only
        // when the printing system answers.
        failIfPrintingSystemDown();
        fail(PrinterSetupCommand::kNoPrinterMessage);
    }
}

void print(TQRStandardPreview& preview) {
    TQuickRep* report = preview.report();
    if (!report) return;
    const std::shared_ptr<TQRPrinter>& object = preview.printerObject();
    if (object->pagesLoaded()) {
        const std::vector<PagePicture> pages = object->pages();
        // The first page's paper stands for the whole document. The empty test must come first, as
        // front() needs an element.
        const auto paper = pages.empty() ? std::nullopt : SavedPages::paperOfPage(pages.front());
        failIfFailed(ReportPrinting::printLoadedPages(pages, *report, paper));
        return;
    }
    failIfFailed(ReportPrinting::printReport(*report, &preview));
}

void save(TQRStandardPreview& preview) {
    const QString fileName = SaveLoadDialogs::askSaveFileName(&preview);
    if (fileName.isEmpty()) return;
    // Pages still being generated are not written, and nothing is said.
    const std::shared_ptr<TQRPrinter>& object = preview.printerObject();
    // Read after the file name is given, so a generation that finished in the meantime is saved.
    if (object->status() != TQRPrinterStatus::Finished) return;
    const std::vector<PagePicture> pages = object->pages();
    if (pages.empty()) return;
    QString error;
    if (!SavedPages::write(fileName, pages, &error)) fail(error);
}

void load(TQRStandardPreview& preview) {
    const QString fileName = SaveLoadDialogs::askLoadFileName(&preview);
    if (fileName.isEmpty()) return;
    // A missing file gets its own message box and a normal return, so it does not also raise the
    // standard error box.
    if (!QFileInfo::exists(fileName)) {
        SaveLoadDialogs::showMessage(SaveLoadDialogs::kMissingFileMessage, &preview);
        return;
    }
    QString error;
    auto pages = SavedPages::read(fileName, &error);
    // A file that does not read whole changes nothing: the pages shown stay.
    if (!pages) fail(error);
    // Must come before the call below, which moves the pages away.
    const OutputPaper paper = paperForLoadedPages(*pages);
    preview.showLoadedPages(std::move(*pages), paper);
}

void install() { setPreviewActions(PreviewActions{printerSetup, print, save, load}); }

OutputPaper paperForLoadedPages(const std::vector<PagePicture>& pages) {
    if (pages.empty()) return {};
    const PagePicture& first = pages.front();
    if (const auto match = SavedPages::paperOfPage(first))
        return OutputPaper::of(match->paper, match->orientation);
    // Pixels over dpi are inches: 1200 pixels at 300 dpi are 4 inches, so four times
    // kTenthsPerInch.
    const double width = first.sizePx.width() * measures::kTenthsPerInch / first.dpi;
    const double length = first.sizePx.height() * measures::kTenthsPerInch / first.dpi;
    const TPrinterOrientation orientation =
        width > length ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
    // The shorter side is stored as the width: 3000 by 2000 becomes 2000 by 3000 with landscape
    // set. Equal sides count as portrait.
    return OutputPaper{TQRPaperSize::Custom, orientation, std::min(width, length),
                       std::max(width, length)};
}

}  // namespace PreviewCommands
