#pragma once

#include <QFont>

#include "report/TQRFont.h"

// The one place where a layout font becomes a Qt font. Sized in pixels, never in points, so
// that no device or screen resolution slips into the size; full hinting and no kerning, so that
// advances are whole pixels and a string is as wide as the sum of its characters.
// Safe to call from any thread.
QFont deviceFont(const TQRFont& font, int emPx);

// The label's point size as an em height on a device of the given vertical resolution.
QFont deviceFontAt(const TQRFont& font, double dpiY);
