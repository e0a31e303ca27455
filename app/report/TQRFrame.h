#pragma once

#include "report/QRTypes.h"

// A frame around a report, band or item; a side is drawn only when its flag is set.
struct TQRFrame {
    TColor Color = clBlack;
    bool DrawTop = false;
    bool DrawBottom = false;
    bool DrawLeft = false;
    bool DrawRight = false;
    TPenStyle Style = TPenStyle::psSolid;
    int Width = 1;  // points

    bool drawsAnything() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
};
