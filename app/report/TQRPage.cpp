/*
 * Keeps a page's width and length in step with its paper and orientation. Setting either one goes
 * through applyPaper, while direct writes are refused unless the paper is Custom.
 */
#include "report/TQRPage.h"

#include "report/PaperSizes.h"

bool TQRPage::setWidth(double tenths) {
    if (paperSize_ != TQRPaperSize::Custom) return false;
    width_ = tenths;
    return true;
}

bool TQRPage::setLength(double tenths) {
    if (paperSize_ != TQRPaperSize::Custom) return false;
    length_ = tenths;
    return true;
}

bool TQRPage::setColumns(int columns) {
    if (columns < 1) return false;
    columns_ = columns;
    return true;
}

void TQRPage::setPaperSize(TQRPaperSize paper) {
    paperSize_ = paper;
    applyPaper();
}

void TQRPage::setOrientation(TPrinterOrientation orientation) {
    orientation_ = orientation;
    applyPaper();
}

void TQRPage::applyPaper() {
    const auto dims = paperDimensions(paperSize_);
    if (!dims) return;  // Default and Custom keep the page as it is
    if (orientation_ == TPrinterOrientation::poPortrait) {
        width_ = dims->width;
        length_ = dims->length;
    } else {
        // Landscape swaps the sides: a paper 2100 wide and 2970 long gives a page 2970 wide and
        // 2100 long.
        width_ = dims->length;
        length_ = dims->width;
    }
}

// Skips the Custom check, so stored sizes are kept as given until a later paper or orientation
// change applies a paper's own dimensions.
void TQRPage::setValues(const std::array<double, 7>& values) {
    BottomMargin = values[0];
    length_ = values[1];
    TopMargin = values[2];
    width_ = values[3];
    LeftMargin = values[4];
    RightMargin = values[5];
    ColumnSpace = values[6];
}

std::array<double, 7> TQRPage::values() const {
    return {BottomMargin, length_, TopMargin, width_, LeftMargin, RightMargin, ColumnSpace};
}
