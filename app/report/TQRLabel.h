#pragma once

#include <QString>
#include <QStringList>

#include "report/QRTypes.h"
#include "report/TQRFont.h"
#include "report/TQRFrame.h"
#include "report/TQRItemSize.h"

// A fixed text in a box, always inside a band.
struct TQRLabel {
    QString Name;
    TQRDesignBounds Bounds;  // px
    TQRItemSize Size;        // tenths, authoritative
    QString Caption;
    TAlignment Alignment = TAlignment::taLeftJustify;
    bool AlignToBand = false;
    bool AutoSize = true;
    bool AutoStretch = false;
    bool WordWrap = true;
    bool Transparent = false;
    bool Enabled = true;
    TColor Color = clWhite;
    bool ParentFont = true;
    TQRFont Font;      // meaningful only when ParentFont is false; starts as the band's
    int FontSize = 0;  // points; above 0 it overrides the font's size
    TQRFrame Frame;

    QStringList formattedLines;  // renewed by every formatting
};
