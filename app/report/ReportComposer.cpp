/*
 * Lays a report's bands down the pages of a destination and draws them. A CompositionRun settles
 * margins and labels first, then prints the title, detail and summary bands in that order, opening
 * a page whenever bandStartsNewPage() asks for one. endPage() closes each page by drawing the
 * report-level items and then looks at the stop flag, so a run is cancelled between pages and not
 * within one. Errors and cancellation collect in result_, where stopped() reads them.
 */
#include "report/ReportComposer.h"

#include <QPainter>
#include <optional>

#include "report/ItemDrawing.h"
#include "report/LabelFormatting.h"
#include "report/Measures.h"

using measures::nearest;

// A band too tall for any page stays where it is, since a new page would not hold it either. With
// length and extentDown 2970, margins of 100 and no footer, position 2500 leaves 2970 - 100 - 2500
// = 370: a band of 400 moves on, one of 370 stays, and so does one of 2800, which exceeds 2770.
bool bandStartsNewPage(const PageGeometry& page, double bandHeight, int pageCount,
                       int currentPosition) {
    if (pageCount == 0) return true;
    const int h = nearest(bandHeight);
    const int available =
        nearest(page.extentDown - page.bottomMargin - page.footerReserve - currentPosition);
    return h > available && h <= page.length - (page.topMargin + page.bottomMargin);
}

// Clears both margins of a direction when they overlap: a width of 2100 with margins of 1200 and
// 1000 leaves -100. A remainder of exactly zero is kept. True tells prepare() to derive the design
// values again.
bool checkMargins(TQRPage& page) {
    bool changed = false;
    if (page.width() - page.LeftMargin - page.RightMargin < 0) {
        page.LeftMargin = page.RightMargin = 0;
        changed = true;
    }
    if (page.length() - page.TopMargin - page.BottomMargin < 0) {
        page.TopMargin = page.BottomMargin = 0;
        changed = true;
    }
    return changed;
}

namespace {

// The state of one run: positions in whole tenths of a millimetre.
class CompositionRun {
public:
    CompositionRun(TQuickRep& report, PageDestination& destination, const OutputPaper& paper,
                   const std::atomic<bool>* stopRequested)
        : report_(report), destination_(destination), paper_(paper), stop_(stopRequested) {}

    CompositionResult run();

private:
    void prepare();
    bool printBand(TQRBand& band);
    bool newPage();
    void endPage();
    bool checkPainter();
    bool stopped() const { return result_.cancelled || !result_.error.isEmpty(); }

    TQuickRep& report_;
    PageDestination& destination_;
    const OutputPaper& paper_;
    const std::atomic<bool>* stop_;

    PageGeometry page_;
    double bandWidth_ = 0;  // tenths
    int bandWidthPx_ = 0;   // design pixels, for labels aligned to their band
    DeviceMapping mapping_;
    QPainter* painter_ = nullptr;
    int pageCount_ = 0;
    int currentPosition_ = -1;
    int leftPosition_ = 0;
    CompositionResult result_;
};

// Changes the report itself: margins may be reset and labels are fitted in place. Margins come
// first, because the band width that labels are fitted to is read after them.
void CompositionRun::prepare() {
    if (checkMargins(report_.Page)) report_.deriveDesignValues();

    const TQRPage& p = report_.Page;
    page_.length = p.length();
    page_.topMargin = p.TopMargin;
    page_.bottomMargin = p.BottomMargin;
    page_.leftMargin = p.LeftMargin;
    page_.extentDown = paper_.extentDown(p.orientation());
    page_.footerReserve = 0;
    // The heights of several footer bands add up, and disabled ones count too.
    for (const TQRBand& band : report_.Bands)
        if (band.BandType == TQRBandType::rbPageFooter) page_.footerReserve += band.Size.Height;
    bandWidth_ = report_.bandWidthTenths();
    bandWidthPx_ = measures::tenthsToPx(bandWidth_);

    // Every label is fitted to its text before any band is placed.
    for (TQRBand& band : report_.Bands)
        for (TQRItem& item : band.Items)
            if (auto* label = std::get_if<TQRLabel>(&item))
                formatLabel(*label, report_.effectiveFont(*label), bandWidthPx_);
    for (TQRItem& item : report_.Items)
        if (auto* label = std::get_if<TQRLabel>(&item))
            formatLabel(*label, report_.effectiveFont(*label), std::nullopt);
}

CompositionResult CompositionRun::run() {
    prepare();
    pageCount_ = 0;
    currentPosition_ = -1;
    leftPosition_ = nearest(page_.leftMargin);

    QString error;
    if (!destination_.beginDocument(&error)) {
        result_.error = error;
        return result_;
    }
    mapping_ = destination_.mapping();

    if (report_.PrintIfEmpty) {
        // The kind decides the order, not the stored order.
        for (TQRBandType type :
             {TQRBandType::rbTitle, TQRBandType::rbDetail, TQRBandType::rbSummary}) {
            TQRBand* band = report_.band(type);
            // A kind that is absent or disabled is skipped; a band that fails ends the loop.
            if (band && band->Enabled && !printBand(*band)) break;
        }
    }
    if (!stopped() && pageCount_ > 0) endPage();
    // endPage() reads the flag only when there is a page, so a run without pages reads it here.
    if (!stopped() && pageCount_ == 0 && stop_ && stop_->load()) result_.cancelled = true;

    result_.pageCount = pageCount_;
    painter_ = nullptr;
    // Once the document has begun this call is made after errors and cancellations too; an earlier
    // error is kept over one from closing.
    if (!destination_.endDocument(result_.cancelled, &error) && result_.error.isEmpty())
        result_.error = error;
    return result_;
}

bool CompositionRun::printBand(TQRBand& band) {
    if (bandStartsNewPage(page_, band.Size.Height, pageCount_, currentPosition_) && !newPage())
        return false;

    // Read only now, because newPage() resets both positions.
    const double x = leftPosition_;
    const double y = currentPosition_;
    // Each edge converts by itself: the band's unrounded height, the derived width.
    const int x0 = mapping_.x(x);
    const int y0 = mapping_.y(y);
    const int x1 = mapping_.x(x + bandWidth_);
    const int y1 = mapping_.y(y + band.Size.Height);
    if (x1 > x0 && y1 > y0)
        painter_->fillRect(QRect(x0, y0, x1 - x0, y1 - y0), toQColor(band.Color));

    for (TQRItem& item : band.Items)
        drawItem(*painter_, mapping_, report_, item, x, y, bandWidthPx_);

    // Advances by the rounded height: from 100, a height of 50.4 is filled to 150.4, but the next
    // band starts at 150.
    currentPosition_ = currentPosition_ + nearest(band.Size.Height);
    return checkPainter();
}

bool CompositionRun::checkPainter() {
    // A device that gave up while the page was drawn has lost that page.
    if (painter_->isActive()) return true;
    result_.error = QStringLiteral("The page could not be drawn");
    return false;
}

bool CompositionRun::newPage() {
    // The old page has to be finished while painter_ still points to its painter.
    if (pageCount_ > 0) {
        endPage();
        if (stopped()) return false;
    }
    QString error;
    QPainter* painter = destination_.newPage(&error);
    if (!painter || !painter->isActive()) {
        result_.error = error.isEmpty() ? QStringLiteral("The page could not be started") : error;
        return false;
    }
    painter_ = painter;
    painter_->setRenderHint(QPainter::Antialiasing, false);
    ++pageCount_;
    currentPosition_ = nearest(page_.topMargin);
    leftPosition_ = nearest(page_.leftMargin);
    return true;
}

void CompositionRun::endPage() {
    currentPosition_ = nearest(page_.length - page_.bottomMargin - page_.footerReserve);
    leftPosition_ = nearest(page_.leftMargin);
    // Report-level items are measured from the paper's corner and lie over every band.
    for (TQRItem& item : report_.Items)
        drawItem(*painter_, mapping_, report_, item, 0, 0, std::nullopt);
    // A lost page is reported as an error, not as a cancellation.
    if (!checkPainter()) return;
    if (stop_ && stop_->load()) result_.cancelled = true;
}

}  // namespace

CompositionResult composePages(TQuickRep& report, PageDestination& destination,
                               const OutputPaper& paper, const std::atomic<bool>* stopRequested) {
    return CompositionRun(report, destination, paper, stopRequested).run();
}

CompositionResult composeReport(TQuickRep& report, PageDestination& destination,
                                const OutputPaper& paper, const std::atomic<bool>* stopRequested) {
    // A busy report is turned away untouched, because a run changes its margins and labels in
    // place.
    if (!report.tryMarkBusy()) return CompositionResult{true, false, 0, {}};
    CompositionResult result = composePages(report, destination, paper, stopRequested);
    report.markFree();
    return result;
}
