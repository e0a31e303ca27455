/*
 * Turns a view size and a paper size into a zoom percentage, then into a picture size and
 * position. zoomFor measures the paper at 100 percent, proposes a zoom from that and lets accepted
 * decide whether it replaces the current one.
 */
#include "preview/ZoomRules.h"

#include <algorithm>

#include "report/Measures.h"

using measures::kTenthsPerInch;
using measures::nearest;

namespace zoom {

int pagePixels(double tenths, double S) { return nearest(tenths * S / kTenthsPerInch); }

int widthZoom(int viewWidth, int pageWidthPx) {
    // Zero is below kMinimum, so for an empty page accepted keeps the current zoom.
    if (pageWidthPx <= 0) return 0;
    return nearest(double(viewWidth) * 90.0 / pageWidthPx);  // one division: halves stay exact
}

int fitZoom(QSize view, int pageWidthPx, int pageLengthPx) {
    if (pageWidthPx <= 0 || pageLengthPx <= 0) return 0;
    // A 1000 x 700 view and a 794 x 1123 page give 120 and 59, so the height decides and 59 is
    // returned.
    return std::min(nearest(double(view.width()) * 95.0 / pageWidthPx),
                    nearest(double(view.height()) * 95.0 / pageLengthPx));
}

int accepted(int current, int proposed) {
    return (proposed < kMinimum || proposed > kMaximum) ? current : proposed;
}

int zoomFor(Mode mode, int current, QSize view, double paperWidthTenths, double paperLengthTenths,
            double S) {
    const int pw = pagePixels(paperWidthTenths, S);
    const int pl = pagePixels(paperLengthTenths, S);
    switch (mode) {
        case Mode::Width:
            return accepted(current, widthZoom(view.width(), pw));
        case Mode::Fit:
            return accepted(current, fitZoom(view, pw, pl));
        case Mode::Fixed:
            break;
    }
    return current;
}

// A width of 2100 tenths at zoom 50 and 96 pixels per inch gives 396.85, so 397 + 4 = 401 pixels.
QSize pictureSize(double paperWidthTenths, double paperLengthTenths, int zoom, double S) {
    // Multiplied out first and divided once, so that an exact half stays exact.
    return QSize(nearest(paperWidthTenths * zoom * S / (100.0 * kTenthsPerInch)) + 4,
                 nearest(paperLengthTenths * zoom * S / (100.0 * kTenthsPerInch)) + 4);
}

namespace {
int centred(int view, int picture) {
    if (picture >= view) return 0;
    const int free = view - picture;
    return free / 2;  // free > 0: integer division floors
}
}  // namespace

QPoint picturePlace(QSize view, QSize picture) {
    return QPoint(centred(view.width(), picture.width()), centred(view.height(), picture.height()));
}

}  // namespace zoom
