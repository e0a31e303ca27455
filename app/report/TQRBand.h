#pragma once

#include <QString>
#include <vector>

#include "report/QRTypes.h"
#include "report/TQRFrame.h"
#include "report/TQRItem.h"

struct TQRBandSize {
    double Height = 0;  // tenths; stored order of Size.Values: Height, Width
    double Width = 0;
};

// A horizontal strip of a page of one kind, holding labels and shapes in stored order.
struct TQRBand {
    QString Name;
    TQRDesignBounds Bounds;  // px
    TQRBandSize Size;        // tenths, authoritative
    TQRBandType BandType = TQRBandType::rbTitle;
    TColor Color = clWhite;
    bool AlignToBottom = false;
    bool ForceNewColumn = false;
    bool ForceNewPage = false;
    bool Enabled = true;
    TQRFrame Frame;
    std::vector<TQRItem> Items;
};
