#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "report/QRTypes.h"
#include "report/TQRFont.h"
#include "report/TQRItemSize.h"
#include "report/TQRLabel.h"

// Auto-sizing of a label's box to its caption, at the design resolution.

// The caption's lines: line feeds dropped, cut at every carriage return, never broken.
QStringList labelLines(const QString& caption);

// The box arithmetic, on design pixels. textWidthPx is the widest line's advance plus 1;
// bandWidthPx is the width of the label's band, absent when the label is not in a band.
TQRDesignBounds fitLabelBox(const TQRDesignBounds& box, TAlignment alignment, bool alignToBand,
                            std::optional<int> bandWidthPx, int textWidthPx, int cellHeightPx);

// Renews the label's lines and, for an auto-sized label, fits its box: the design bounds and,
// from them, the box in tenths of a millimetre (its Top is never touched). font is the label's
// effective font.
void formatLabel(TQRLabel& label, const TQRFont& font, std::optional<int> bandWidthPx);
