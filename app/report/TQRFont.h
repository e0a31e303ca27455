#pragma once

#include <QString>

#include "report/Measures.h"
#include "report/QRTypes.h"

// A font as the layouts hold it. Height (negative design pixels) and size (points) are two
// spellings of one value: setting either sets the other.
class TQRFont {
public:
    QString Name;
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    int Charset = DEFAULT_CHARSET;

    int height() const { return height_; }
    int size() const { return size_; }
    void setHeight(int height) {
        height_ = height;
        size_ = measures::pointsFromFontHeight(height);
    }
    void setSize(int points) {
        size_ = points;
        height_ = measures::fontHeightFromPoints(points);
    }
    bool bold() const { return (Style & fsBold) != 0; }

    bool operator==(const TQRFont&) const = default;

private:
    int height_ = -11;
    int size_ = 8;
};
