#pragma once

#include <optional>

#include "report/DeviceMapping.h"
#include "report/TQRFont.h"
#include "report/TQRItem.h"

class QPainter;
class TQuickRep;

// Drawing of one item on an output device, in device units through the run's mapping. The
// origin (tenths of a millimetre from the paper's corner) is the item's band's top-left corner,
// or (0, 0) for a report-level item. Nothing is clipped; each call sets the pen, fill and font
// it needs. The painter must not antialias.

// Frames are not drawn: no report, band or item of the forms has a side on.

// Formats the label (its box may change), then paints its box in its colour, unless it is
// transparent, and its lines over it. font is the label's effective font; bandWidthPx the
// width of its band in design pixels, absent for a report-level label.
void drawLabel(QPainter& painter, const DeviceMapping& mapping, TQRLabel& label,
               const TQRFont& font, double originX, double originY, std::optional<int> bandWidthPx);

// Paints the shape with its pen, one device pixel wide whatever the resolution, and its brush.
void drawShape(QPainter& painter, const DeviceMapping& mapping, const TQRShape& shape,
               double originX, double originY);

// A label or a shape of the report, as above; a disabled item draws nothing.
void drawItem(QPainter& painter, const DeviceMapping& mapping, const TQuickRep& report,
              TQRItem& item, double originX, double originY, std::optional<int> bandWidthPx);

// The dots and gaps of a styled one-pixel line, in device pixels: about a design pixel each,
// so that a dotted line reads alike on the screen and on paper.
int dotLengthPx(double dpi);
