#include "preview/PreviewRequest.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <memory>
#include <vector>

#include "platform/ScreenCursor.h"
#include "preview/PreviewActions.h"
#include "preview/PreviewGeneration.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"
#include "report/TQuickRep.h"

namespace {

// The other windows of the program take no input while the preview is open; each is enabled
// again afterwards, unless it was disabled before.
class OtherWindowsDisabled {
public:
    explicit OtherWindowsDisabled(const QWidget* preview) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != preview && w->isVisible() && w->isEnabled()) {
                w->setEnabled(false);
                disabled_.emplace_back(w);
            }
    }
    ~OtherWindowsDisabled() {
        for (const QPointer<QWidget>& w : disabled_)
            if (w) w->setEnabled(true);
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

private:
    std::vector<QPointer<QWidget>> disabled_;
};

// The program's screen cursor is the default while the preview is open, and what it was after.
class DefaultCursorWhileOpen {
public:
    DefaultCursorWhileOpen() : saved_(ScreenCursor::cursor()) {
        ScreenCursor::setCursor(crDefault);
    }
    ~DefaultCursorWhileOpen() { ScreenCursor::setCursor(saved_); }
    DefaultCursorWhileOpen(const DefaultCursorWhileOpen&) = delete;
    DefaultCursorWhileOpen& operator=(const DefaultCursorWhileOpen&) = delete;

private:
    int saved_;
};

double screenResolution() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

}  // namespace

void previewReportModal(TQuickRep& report, QWidget* activeWindow) {
    if (report.isBusy()) return;

    auto printer = std::make_shared<TQRPrinter>(TQRPrinterDestination::PagePictures,
                                                report.PrinterSettings.PrinterIndex);
    printer->setReport(&report);
    printer->setTitle(report.ReportTitle);
    printer->setResolution(screenResolution());

    // The generation starts here, on this thread: busy first, so that no second request for
    // the report slips in, then the printer values, which ask the printing system.
    if (!report.tryMarkBusy()) return;
    try {
        printer->applyPrinterValues(report);
    } catch (...) {
        report.markFree();
        throw;
    }
    PreviewGeneration::start(report, printer, printer->outputPaper(), printer->resolution());

    // From here on the worker frees the report; a failure only has to stop it.
    const QPointer<QWidget> previous =
        activeWindow ? activeWindow->window() : QApplication::activeWindow();
    std::unique_ptr<TQRStandardPreview> preview;
    try {
        preview = std::make_unique<TQRStandardPreview>(printer);
    } catch (...) {
        printer->requestStop();
        throw;
    }
    printer.reset();  // the window holds it now, beside the worker
    preview->actions = previewActions();
    {
        DefaultCursorWhileOpen cursor;
        OtherWindowsDisabled others(preview.get());
        preview->exec();
    }
    preview.reset();  // with it the pages, unless the worker still holds them
    if (previous) previous->activateWindow();
}
