/*
 * Feeds a composition to a QPrinter page by page. beginDocument fixes the mapping and clears the
 * counts, newPage hands out the painter for the next page, and endDocument finishes or aborts the
 * job. Pages in range share one printer painter; the others get a picture painter that is
 * discarded at the next call.
 */
#include "preview/PrinterPageDestination.h"

#include <QPrinter>

#include "report/Measures.h"

PrinterPageDestination::PrinterPageDestination(QPrinter& printer, int firstPage, int lastPage)
    : printer_(printer), firstPage_(firstPage), lastPage_(lastPage) {}

PrinterPageDestination::~PrinterPageDestination() {
    endThrowaway();
    // A run that stopped without ending its document must not leave a half-made job behind.
    if (printerPainter_.isActive()) {
        // Aborted before the painter ends, because ending it first would complete the job.
        printer_.abort();
        printerPainter_.end();
    }
}

DeviceMapping PrinterPageDestination::mappingFor(const QPrinter& printer) {
    const int dpi = printer.resolution();
    const QRect paint = printer.pageLayout().paintRectPixels(dpi);
    const auto tenths = [dpi](int dots) {
        return dots == 0 ? 0 : measures::nearest(dots * measures::kTenthsPerInch / dpi);
    };
    return DeviceMapping::forPrinter(dpi, dpi, tenths(paint.left()), tenths(paint.top()));
}

bool PrinterPageDestination::pageInRange(int page, int firstPage, int lastPage) {
    // Otherwise both ends are included: 2 to 4 admits 2, 3 and 4, while 3 to 0 admits no page.
    if (firstPage == 0 && lastPage == 0) return true;
    return page >= firstPage && page <= lastPage;
}

bool PrinterPageDestination::beginDocument(QString* error) {
    if (printer_.resolution() <= 0) {
        if (error) *error = QStringLiteral("The printer reports no resolution");
        return false;
    }
    // The origin is the printable area's corner; the mapping's offsets account for it.
    printer_.setFullPage(false);
    // Must follow setFullPage(false): in full-page mode the paint rectangle is the whole paper and
    // its offsets would be 0.
    mapping_ = mappingFor(printer_);
    pagesLaidOut_ = 0;
    pagesSent_ = 0;
    return true;
}

void PrinterPageDestination::endThrowaway() {
    // The painter has to finish before the picture it paints on is freed.
    if (throwawayPainter_) throwawayPainter_->end();
    throwawayPainter_.reset();
    throwaway_.reset();
}

QPainter* PrinterPageDestination::newPage(QString* error) {
    endThrowaway();
    // Counted before the range test, so numbering starts at 1 and includes pages outside the
    // range.
    ++pagesLaidOut_;
    if (!pageInRange(pagesLaidOut_, firstPage_, lastPage_)) {
        throwaway_ = std::make_unique<QPicture>();
        throwawayPainter_ = std::make_unique<QPainter>();
        if (!throwawayPainter_->begin(throwaway_.get())) {
            if (error) *error = QStringLiteral("A page could not be laid out");
            return nullptr;
        }
        return throwawayPainter_.get();
    }
    // Beginning the painter already opens the first sheet, so the printer's newPage() is needed
    // only from the second sent page on.
    if (!printerPainter_.isActive()) {
        if (!printerPainter_.begin(&printer_)) {
            if (error) *error = QStringLiteral("The printer could not start the print");
            return nullptr;
        }
    } else {
        // Each page starts from the painter's defaults, as a fresh page of any device does.
        printerPainter_.restore();
        if (!printer_.newPage()) {
            if (error) *error = QStringLiteral("The printer could not start a new page");
            return nullptr;
        }
    }
    // Paired with the restore() at the next sent page or in endDocument.
    printerPainter_.save();
    ++pagesSent_;
    return &printerPainter_;
}

bool PrinterPageDestination::endDocument(bool cancelled, QString* error) {
    endThrowaway();
    // No page reached the printer, so there is no job to finish or abort, and that counts as
    // success.
    if (!printerPainter_.isActive()) return true;
    printerPainter_.restore();
    if (cancelled) {
        printer_.abort();
        printerPainter_.end();
        return true;
    }
    if (!printerPainter_.end()) {
        if (error) *error = QStringLiteral("The printer could not finish the print");
        return false;
    }
    return true;
}
