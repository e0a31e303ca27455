#pragma once

#include "report/Measures.h"

// Page positions (tenths of a millimetre from the paper's top-left corner) to device units.
// Every coordinate is summed in doubles first and rounded once, here.
struct DeviceMapping {
    double factorX = 96.0 / 254.0;  // device units per tenth of a millimetre
    double factorY = 96.0 / 254.0;
    double offsetX = 0;  // tenths: the paper's corner to the device's origin
    double offsetY = 0;
    double dpiX = 96;
    double dpiY = 96;

    int x(double p) const { return measures::nearest((p - offsetX) * factorX); }
    int y(double p) const { return measures::nearest((p - offsetY) * factorY); }
    int width(double s) const { return measures::nearest(s * factorX); }
    int height(double s) const { return measures::nearest(s * factorY); }

    // A page picture at the screen's resolution r: no offsets.
    static DeviceMapping forPicture(double r) { return {r / 254.0, r / 254.0, 0, 0, r, r}; }
    // A printer: its offsets in whole tenths, the printable corner seen from the paper's.
    static DeviceMapping forPrinter(double dpiX, double dpiY, double offsetXTenths,
                                    double offsetYTenths) {
        return {dpiX / 254.0, dpiY / 254.0, offsetXTenths, offsetYTenths, dpiX, dpiY};
    }
};
