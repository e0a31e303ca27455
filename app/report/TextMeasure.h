#pragma once

#include <QString>

#include "report/TQRFont.h"

// Text measured at the design resolution (96 per inch), as the layouts were measured: the em
// height is the point size at 96 per inch, advances are whole design pixels. Independent of
// the screen's resolution and safe to call from any thread.
namespace textmeasure {

// Advance width of the text in design pixels.
int designAdvance(const TQRFont& font, const QString& text);

// Cell height (ascent plus descent) in design pixels.
int designCellHeight(const TQRFont& font);

}  // namespace textmeasure
