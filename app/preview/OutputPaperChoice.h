#pragma once

#include "report/OutputPaper.h"
#include "report/QRTypes.h"

// What the printer object knows when it chooses the paper its output device is set to.
struct PaperChoiceInput {
    TQRPaperSize reportPaper = TQRPaperSize::A4;
    TPrinterOrientation reportOrientation = TPrinterOrientation::poPortrait;
    double reportWidth = 2100;   // tenths, as the report's page lies: used for papers without
    double reportLength = 2970;  // a standard size (Default, Custom)
    bool printerInstalled = false;
    bool paperSupported = false;         // the printer's list of paper sizes holds the report's
    bool orientationSettable = false;    // the printer accepted the report's orientation
    double printerPortraitWidth = 2100;  // tenths: the paper the printer keeps otherwise
    double printerPortraitLength = 2970;
};

// The output paper. With no printer installed the report's own paper and orientation are
// used, so that every form is shown whole on the paper it was laid out for.
OutputPaper chooseOutputPaper(const PaperChoiceInput& in);
