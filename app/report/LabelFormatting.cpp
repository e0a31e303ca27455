/*
 * Cuts a label's caption into lines and, when the label sizes itself, fits its box to the widest
 * of them. The fitting works in whole design pixels, and the tenths of a millimetre are then
 * derived from the result. Both forms are stored back in the label, so formatting the same caption
 * and font again finds a box that already fits and moves nothing.
 */
#include "report/LabelFormatting.h"

#include <algorithm>

#include "report/Measures.h"
#include "report/TextMeasure.h"

QStringList labelLines(const QString& caption) {
    QString text = caption;
    text.remove(QChar(u'\n'));
    // An empty caption still gives one empty line, and empty lines between returns are kept:
    // "a\r\n\r\nb" gives "a", "" and "b".
    return text.split(QChar(u'\r'));
}

TQRDesignBounds fitLabelBox(const TQRDesignBounds& box, TAlignment alignment, bool alignToBand,
                            std::optional<int> bandWidthPx, int textWidthPx, int cellHeightPx) {
    TQRDesignBounds fitted = box;
    // Integer division truncates towards zero, as the move must.
    switch (alignment) {
        case TAlignment::taCenter:
            // A box 100 wide with text 41 wide moves right by 59 / 2 = 29; with text 105 wide it
            // moves left by 2.
            fitted.Left += (box.Width - textWidthPx) / 2;
            break;
        case TAlignment::taRightJustify:
            fitted.Left += box.Width - textWidthPx;
            break;
        case TAlignment::taLeftJustify:
            break;
    }
    fitted.Width = textWidthPx;
    // Aligning to the band replaces the Left worked out above, so the box's old place no longer
    // counts.
    if (alignToBand && bandWidthPx) {
        switch (alignment) {
            case TAlignment::taCenter:
                fitted.Left = (*bandWidthPx - textWidthPx) / 2;
                break;
            case TAlignment::taRightJustify:
                fitted.Left = *bandWidthPx - textWidthPx;
                break;
            case TAlignment::taLeftJustify:
                fitted.Left = 0;
                break;
        }
    }
    // The height only grows: a box already taller than one line keeps its height.
    fitted.Height = std::max(box.Height, cellHeightPx + 1);
    return fitted;
}

void formatLabel(TQRLabel& label, const TQRFont& font, std::optional<int> bandWidthPx) {
    label.formattedLines = labelLines(label.Caption);
    if (!label.AutoSize) return;

    int widest = 0;
    for (const QString& line : label.formattedLines)
        widest = std::max(widest, textmeasure::designAdvance(font, line));
    const TQRDesignBounds fitted =
        fitLabelBox(label.Bounds, label.Alignment, label.AlignToBand, bandWidthPx, widest + 1,
                    textmeasure::designCellHeight(font));

    // The tenths follow the pixels; an unchanged value keeps its stored tenths exactly.
    if (fitted.Left != label.Bounds.Left) label.Size.Left = measures::pxToTenths(fitted.Left);
    if (fitted.Width != label.Bounds.Width) label.Size.Width = measures::pxToTenths(fitted.Width);
    if (fitted.Height != label.Bounds.Height)
        label.Size.Height = measures::pxToTenths(fitted.Height);
    // Stored last, because the comparisons above need the old bounds.
    label.Bounds = fitted;
}
