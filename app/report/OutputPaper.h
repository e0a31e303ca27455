#pragma once

#include "report/PaperSizes.h"
#include "report/QRTypes.h"

// The paper and orientation the output device is set to. width/length are the paper's
// portrait dimensions in tenths of a millimetre.
struct OutputPaper {
    TQRPaperSize paper = TQRPaperSize::A4;
    TPrinterOrientation orientation = TPrinterOrientation::poPortrait;
    double portraitWidth = 2100;
    double portraitLength = 2970;

    static OutputPaper of(TQRPaperSize paper, TPrinterOrientation orientation) {
        OutputPaper out{paper, orientation, 2100, 2970};
        if (const auto dims = paperDimensions(paper)) {
            out.portraitWidth = dims->width;
            out.portraitLength = dims->length;
        }
        return out;
    }

    // As the paper lies.
    double width() const {
        return orientation == TPrinterOrientation::poPortrait ? portraitWidth : portraitLength;
    }
    double length() const {
        return orientation == TPrinterOrientation::poPortrait ? portraitLength : portraitWidth;
    }

    // P: the paper's extent down the report's page, for the fit test.
    double extentDown(TPrinterOrientation reportOrientation) const {
        return reportOrientation == TPrinterOrientation::poPortrait ? portraitLength
                                                                    : portraitWidth;
    }
};
