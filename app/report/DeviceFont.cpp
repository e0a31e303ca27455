/*
 * Builds a pixel-sized QFont from a layout font, converting its point size first when given a
 * resolution.
 */
#include "report/DeviceFont.h"

#include "report/Measures.h"

QFont deviceFont(const TQRFont& font, int emPx) {
    QFont qfont(font.Name);
    // Qt refuses pixel sizes of 0 or less, so these become 1.
    qfont.setPixelSize(emPx > 0 ? emPx : 1);
    qfont.setBold(font.bold());
    qfont.setItalic((font.Style & fsItalic) != 0);
    qfont.setUnderline((font.Style & fsUnderline) != 0);
    qfont.setStrikeOut((font.Style & fsStrikeOut) != 0);
    qfont.setHintingPreference(QFont::PreferFullHinting);
    qfont.setKerning(false);
    return qfont;
}

QFont deviceFontAt(const TQRFont& font, double dpiY) {
    return deviceFont(font, measures::emPixels(font.size(), dpiY));
}
