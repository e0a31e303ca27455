#pragma once

#include "report/QRTypes.h"

// The print settings of one report; only the printer-setup command changes them.
struct TQuickRepPrinterSettings {
    int PrinterIndex = -1;  // position in the list of installed printers; -1 is the default
    int Copies = 1;
    bool Duplex = false;
    int FirstPage = 0;  // FirstPage and LastPage both 0: every page
    int LastPage = 0;
    TQRBin OutputBin = TQRBin::Auto;

    bool operator==(const TQuickRepPrinterSettings&) const = default;
};
