#pragma once

// The two measures of a layout and the one rounding rule that every conversion uses.
namespace measures {

constexpr double kDesignDpi = 96.0;      // design pixels per inch
constexpr double kTenthsPerInch = 254.0;  // tenths of a millimetre per inch
// Ten metres, either way: every measure, and every sum of a few of them, then converts to an
// int number of device dots even at printer resolutions, and a page to a zoomed picture that a
// widget can hold.
constexpr double kMaxTenths = 100000;

// Nearest integer, a value exactly halfway going to the even neighbour.
int nearest(double value);

double pxToTenths(double px);
int tenthsToPx(double tenths);

// Font heights are negative character heights in design pixels; sizes are points.
// Both directions round halves away from zero, as the font model does.
int pointsFromFontHeight(int height);
int fontHeightFromPoints(int points);

// Em height in device pixels of a point size on a device of the given vertical resolution.
int emPixels(int points, double dpi);

}  // namespace measures
