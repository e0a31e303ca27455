/*
 * Settles the orientation first, then takes either the report's paper or the one the printer
 * keeps. Custom sizes are returned as the unturned sheet, with the turn carried by the orientation
 * alone.
 */
#include "preview/OutputPaperChoice.h"

#include <utility>

#include "report/PaperSizes.h"

namespace {

OutputPaper reportPaper(const PaperChoiceInput& in, TPrinterOrientation orientation) {
    if (paperDimensions(in.reportPaper)) return OutputPaper::of(in.reportPaper, orientation);
    // No standard size: the page's own extent, taken back to portrait.
    double width = in.reportWidth;
    double length = in.reportLength;
    // A landscape page 3000 wide and 2000 long becomes 2000 by 3000.
    if (in.reportOrientation == TPrinterOrientation::poLandscape) std::swap(width, length);
    return OutputPaper{in.reportPaper, orientation, width, length};
}

OutputPaper printerPaper(const PaperChoiceInput& in, TPrinterOrientation orientation) {
    // One tenth absorbs the points-to-millimetres rounding of the printer's own sizes.
    if (const auto match = matchPaper(in.printerPortraitWidth, in.printerPortraitLength, 1.0);
        match && match->orientation == TPrinterOrientation::poPortrait)
        return OutputPaper::of(match->paper, orientation);
    // Also reached when the size matches a known paper only turned; the printer's own measures are
    // then kept.
    return OutputPaper{TQRPaperSize::Custom, orientation, in.printerPortraitWidth,
                       in.printerPortraitLength};
}

}  // namespace

OutputPaper chooseOutputPaper(const PaperChoiceInput& in) {
    if (!in.printerInstalled) return reportPaper(in, in.reportOrientation);
    // A printer that did not accept the report's orientation gets portrait, whichever paper is
    // chosen below.
    const TPrinterOrientation orientation =
        in.orientationSettable ? in.reportOrientation : TPrinterOrientation::poPortrait;
    return in.paperSupported ? reportPaper(in, orientation) : printerPaper(in, orientation);
}
