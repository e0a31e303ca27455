#pragma once

#include <array>

#include "report/QRTypes.h"

// The page of a report, in tenths of a millimetre. Width and Length follow the paper and
// orientation; they can be written directly only on a Custom paper.
class TQRPage {
public:
    double BottomMargin = 0;
    double TopMargin = 0;
    double LeftMargin = 0;
    double RightMargin = 0;
    double ColumnSpace = 0;

    double width() const { return width_; }
    double length() const { return length_; }
    int columns() const { return columns_; }
    TPrinterOrientation orientation() const { return orientation_; }
    TQRPaperSize paperSize() const { return paperSize_; }

    // Each returns false, keeping the previous value, when the write is refused.
    bool setWidth(double tenths);
    bool setLength(double tenths);
    bool setColumns(int columns);

    void setPaperSize(TQRPaperSize paper);
    void setOrientation(TPrinterOrientation orientation);

    // Page.Values in stored order: bottom, length, top, width, left, right, column space.
    // Sets all seven exactly, as a stored description does.
    void setValues(const std::array<double, 7>& values);
    std::array<double, 7> values() const;

private:
    void applyPaper();

    double width_ = 0;
    double length_ = 0;
    int columns_ = 1;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    TQRPaperSize paperSize_ = TQRPaperSize::A4;
};
