#pragma once

#include <optional>

#include "report/QRTypes.h"

// Portrait width and length of a paper, in tenths of a millimetre.
struct PaperDimensions {
    double width = 0;
    double length = 0;
};

std::optional<PaperDimensions> paperDimensions(TQRPaperSize paper);

// The named paper whose portrait or turned dimensions match a size in tenths, if any.
struct PaperMatch {
    TQRPaperSize paper;
    TPrinterOrientation orientation;
};
std::optional<PaperMatch> matchPaper(double widthTenths, double lengthTenths, double tolerance);
