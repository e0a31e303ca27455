#include "preview/ReportPrinting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include "preview/CupsPrintJob.h"
#include "preview/PrinterPageDestination.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRProgressForm.h"
#include "report/PageReplay.h"
#include "report/PaperSizes.h"
#include "report/ReportComposer.h"
#include "report/TQuickRep.h"

namespace ReportPrinting {

namespace {

// One print at a time: pending input is handled during a print, and a Print click handled
// then must not start another.
bool printUnderWay = false;

class PrintGuard {
public:
    PrintGuard() : held_(!printUnderWay) { printUnderWay = true; }
    ~PrintGuard() {
        if (held_) printUnderWay = false;
    }
    PrintGuard(const PrintGuard&) = delete;
    PrintGuard& operator=(const PrintGuard&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

class BusyMark {
public:
    explicit BusyMark(TQuickRep& report) : report_(report), held_(report.tryMarkBusy()) {}
    ~BusyMark() {
        if (held_) report_.markFree();
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    bool held() const { return held_; }

private:
    TQuickRep& report_;
    bool held_;
};

Result withOutcome(Outcome outcome, const QString& error = {}) {
    Result result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// The printer writes the document into this file; the program hands it to the queue itself,
// so that a job the queue refuses is seen. Removed when the print ends.
class SpoolFile {
public:
    bool open() {
        if (!file_.open()) return false;
        file_.close();
        return true;
    }
    QString fileName() const { return file_.fileName(); }

private:
    QTemporaryFile file_{QDir::tempPath() + QStringLiteral("/prelario-print-XXXXXX.prn")};
};

// A fresh printer object on the printer, with the report's printer values applied.
std::unique_ptr<TQRPrinter> printerObjectFor(const TQuickRep& report) {
    // Made on the chosen printer, so that applying the values need not move it.
    auto object = std::make_unique<TQRPrinter>(TQRPrinterDestination::Printer,
                                               report.PrinterSettings.PrinterIndex);
    if (!object->printerInstalled() || !object->printer()) return nullptr;
    object->applyPrinterValues(report);
    object->printer()->setDocName(report.ReportTitle);
    return object;
}

Result handOver(const QPrinter& printer, const QString& spoolFile, const QString& title) {
    if (QFileInfo(spoolFile).size() <= 0)
        return withOutcome(Outcome::Failed,
                           QStringLiteral("The print document could not be written"));
    const CupsPrintJob::Result job = CupsPrintJob::submit(printer.printerName(), spoolFile, title,
                                                          CupsPrintJob::optionsFor(printer));
    if (!job.ok()) return withOutcome(Outcome::Failed, job.error);
    Result result = withOutcome(Outcome::Printed);
    result.jobId = job.jobId;
    return result;
}

void setLoadedPaper(QPrinter& printer, const PaperMatch& paper) {
    // The position of each paper size is its Windows paper code.
    const QPageSize size(QPageSize::id(static_cast<int>(paper.paper)));
    if (size.isValid()) printer.setPageSize(size);
    printer.setPageOrientation(paper.orientation == TPrinterOrientation::poLandscape
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
}

// The page's pixels mapped onto the target rectangle exactly.
void drawStretched(QPainter& painter, const PagePicture& page, const QRectF& target) {
    if (page.sizePx.isEmpty() || !page.drawing) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / page.sizePx.width(), target.height() / page.sizePx.height());
    pagedrawing::replay(painter, *page.drawing);
    painter.restore();
}

}  // namespace

Result printReport(TQuickRep& report, QWidget* parent) {
    PrintGuard guard;
    if (!guard.held() || report.isBusy()) return withOutcome(Outcome::Refused);
    const std::unique_ptr<TQRPrinter> object = printerObjectFor(report);
    if (!object) return withOutcome(Outcome::NoPrinter);
    QPrinter& printer = *object->printer();

    // Busy until the job is handed over: a print asked for meanwhile is refused.
    BusyMark busy(report);
    if (!busy.held()) return withOutcome(Outcome::Refused);

    SpoolFile spool;
    if (!spool.open())
        return withOutcome(Outcome::Failed,
                           QStringLiteral("The print document could not be written"));
    printer.setOutputFileName(spool.fileName());

    // Closed with this scope, whatever the print's end.
    TQRProgressForm progress(parent);
    progress.showCentred();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    PrinterPageDestination destination(printer, report.PrinterSettings.FirstPage,
                                       report.PrinterSettings.LastPage);
    const CompositionResult composed = composePages(report, destination, object->outputPaper());
    if (!composed.ok())
        return withOutcome(Outcome::Failed, composed.error.isEmpty()
                                                ? QStringLiteral("The report could not be printed")
                                                : composed.error);
    Result result = withOutcome(Outcome::NothingSent);
    if (destination.pagesSent() > 0) {
        // While the printing system takes the job over, pending input is handled.
        QCoreApplication::processEvents();
        result = handOver(printer, spool.fileName(), report.ReportTitle);
    }
    result.pagesLaidOut = destination.pagesLaidOut();
    result.pagesSent = destination.pagesSent();
    return result;
}

Result printLoadedPages(const std::vector<PagePicture>& pages, const TQuickRep& report,
                        std::optional<PaperMatch> loadedPaper) {
    PrintGuard guard;
    if (!guard.held()) return withOutcome(Outcome::Refused);
    const std::unique_ptr<TQRPrinter> object = printerObjectFor(report);
    if (!object) return withOutcome(Outcome::NoPrinter);
    QPrinter& printer = *object->printer();
    if (loadedPaper) setLoadedPaper(printer, *loadedPaper);
    printer.setFullPage(false);

    SpoolFile spool;
    if (!spool.open())
        return withOutcome(Outcome::Failed,
                           QStringLiteral("The print document could not be written"));
    printer.setOutputFileName(spool.fileName());

    const int first = report.PrinterSettings.FirstPage;
    const int last = report.PrinterSettings.LastPage;
    QPainter painter;
    int sent = 0;
    for (int number = 1; number <= static_cast<int>(pages.size()); ++number) {
        if (!PrinterPageDestination::pageInRange(number, first, last)) continue;
        QCoreApplication::processEvents();
        if (!painter.isActive()) {
            if (!painter.begin(&printer))
                return withOutcome(Outcome::Failed,
                                   QStringLiteral("The printer could not start the print"));
        } else if (!printer.newPage()) {
            printer.abort();
            return withOutcome(Outcome::Failed,
                               QStringLiteral("The printer could not start a new page"));
        }
        // The printable area, from the origin that the printer draws from.
        const QRectF printable(0, 0, printer.width(), printer.height());
        drawStretched(painter, pages[static_cast<std::size_t>(number - 1)], printable);
        ++sent;
    }
    Result result = withOutcome(Outcome::NothingSent);
    if (sent > 0) {
        if (!painter.end())
            return withOutcome(Outcome::Failed,
                               QStringLiteral("The printer could not finish the print"));
        QCoreApplication::processEvents();
        result = handOver(printer, spool.fileName(), report.ReportTitle);
    }
    result.pagesLaidOut = sent;
    result.pagesSent = sent;
    return result;
}

}  // namespace ReportPrinting
