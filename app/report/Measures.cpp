/*
 * Converts between design pixels, tenths of a millimetre, points and device pixels; layout
 * measures round through one half-to-even rule, font sizes through std::lround.
 */
#include "report/Measures.h"

#include <cmath>

namespace measures {

int nearest(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5) return static_cast<int>(floor) + 1;
    if (fraction < 0.5) return static_cast<int>(floor);
    // Only an exact half gets here: 2.5 gives 2, 3.5 gives 4, and -2.5, whose floor is -3, gives
    // -2.
    const int lower = static_cast<int>(floor);
    return (lower % 2 == 0) ? lower : lower + 1;
}

double pxToTenths(double px) { return px * kTenthsPerInch / kDesignDpi; }

int tenthsToPx(double tenths) { return nearest(tenths * kDesignDpi / kTenthsPerInch); }

int pointsFromFontHeight(int height) {
    // A height of -13 is 9.75 points and gives 10.
    return static_cast<int>(std::lround(-height * 72.0 / kDesignDpi));
}

int fontHeightFromPoints(int points) {
    return -static_cast<int>(std::lround(points * kDesignDpi / 72.0));
}

int emPixels(int points, double dpi) { return static_cast<int>(std::lround(points * dpi / 72.0)); }

}  // namespace measures
