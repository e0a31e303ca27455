#pragma once

#include <QPoint>
#include <QSize>

// How the page view sizes and places the page picture. Paper measures are tenths of a
// millimetre as the page lies; view and picture measures are screen pixels; S is the screen's
// pixels per inch. Every rounding goes to the nearest integer, halves to even.
namespace zoom {

enum class Mode { Fit, Width, Fixed };

constexpr int kMinimum = 2;     // percent
constexpr int kMaximum = 2000;  // percent

// A paper measure in pixels at 100 percent (Pw, Pl).
int pagePixels(double tenths, double S);

// Zoom to width: Vw / Pw x 90.
int widthZoom(int viewWidth, int pageWidthPx);
// Zoom to fit: the smaller of Vw / Pw x 95 and Vh / Pl x 95, each rounded.
int fitZoom(QSize view, int pageWidthPx, int pageLengthPx);
// A new zoom outside 2 to 2000 is ignored: the current one stays.
int accepted(int current, int proposed);

// The zoom a mode gives for this view and paper; Fixed keeps the current zoom.
int zoomFor(Mode mode, int current, QSize view, double paperWidthTenths, double paperLengthTenths,
            double S);

// The picture's size at a zoom: the paper scaled, plus 4 pixels each way for outline and shadow.
QSize pictureSize(double paperWidthTenths, double paperLengthTenths, int zoom, double S);
// The picture's top-left corner in the view: centred where it is smaller, else at 0.
QPoint picturePlace(QSize view, QSize picture);

}  // namespace zoom
