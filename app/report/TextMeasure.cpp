/*
 * Measures text with QFontMetrics on the device font made for the design resolution, so widths and
 * heights come from the same font.
 */
#include "report/TextMeasure.h"

#include <QFontMetrics>

#include "report/DeviceFont.h"
#include "report/Measures.h"

namespace textmeasure {

namespace {

QFontMetrics designMetrics(const TQRFont& font) {
    return QFontMetrics(deviceFontAt(font, measures::kDesignDpi));
}

}  // namespace

int designAdvance(const TQRFont& font, const QString& text) {
    return designMetrics(font).horizontalAdvance(text);
}

int designCellHeight(const TQRFont& font) { return designMetrics(font).height(); }

}  // namespace textmeasure
