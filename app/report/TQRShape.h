#pragma once

#include <QString>

#include "report/QRTypes.h"
#include "report/TQRFrame.h"
#include "report/TQRItemSize.h"

struct TQRPen {
    TColor Color = clBlack;
    int Width = 1;  // device pixels, never scaled
    TPenStyle Style = TPenStyle::psSolid;
    TPenMode Mode = TPenMode::pmCopy;
};

struct TQRBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

// A rectangle or a line in a box, in a band or on the report itself.
struct TQRShape {
    QString Name;
    TQRDesignBounds Bounds;  // px
    TQRItemSize Size;        // tenths, authoritative
    TQRShapeType Shape = TQRShapeType::qrsRectangle;
    TQRPen Pen;
    TQRBrush Brush;
    bool Enabled = true;
    TQRFrame Frame;
};
