#pragma once

#include <QHash>
#include <QRectF>
#include <QSize>
#include <optional>
#include <vector>

#include "report/PageDrawing.h"

namespace pagedrawing {

// Where a primitive may paint: a box in the page's pixels, and the device pixels around it
// that a cosmetic pen or antialiasing adds whatever the scale; and what painting it costs, in
// solid fills of the same area, about as Qt's raster engine takes: text, glyph by antialiased
// glyph, the most, then patterns and ellipses.
struct PaintBox {
    QRectF page;
    double pageMargin = 0;    // beyond page, where glyphs may overhang their advances
    double deviceMargin = 0;  // beyond both
    double penMargin = 0;     // of deviceMargin, what a cosmetic pen paints
    int cost = 1;
};

constexpr int kTextCost = 20;
constexpr int kPatternCost = 6;

// What a text's box is made of, per font.
struct TextMetrics {
    double advance = 0;  // px per character, at most
    double up = 0;       // px above the baseline
    double down = 0;     // px below it
    double em = 0;
};

// Font metrics asked of Qt once per font, however many drawings name it.
class TextMetricsCache {
public:
    const TextMetrics& of(const Font& font);

private:
    QHash<Font, TextMetrics> metrics_;
};

// Follows a drawing's ops in order and gives each primitive's paint box, from the pen,
// font and transform in force. A text's box is taken from its font's metrics without laying
// it out: the font's widest advance per character, its ascent above the baseline and its
// descent below; its glyphs may overhang that by a quarter of an em.
class PrimitiveBounds {
public:
    // Asks for the metrics of every font of the drawing (of the cache, when given one): on a
    // thread that may use fonts.
    explicit PrimitiveBounds(const PageDrawing& drawing, TextMetricsCache* cache = nullptr);

    // A setting op changes what holds for the next primitives and gives nothing.
    std::optional<PaintBox> step(const Op& op);

private:
    const PageDrawing& drawing_;
    std::vector<TextMetrics> fontMetrics_;  // per row of the font table
    quint32 pen_ = 0;
    quint32 brush_ = 0;
    quint32 font_ = 0;
    bool penSet_ = false;
    bool brushSet_ = false;
    bool fontSet_ = false;
    Transform transform_;
};

// The most that painting any point of the page costs: the costs of the primitives whose boxes
// lie over it, summed. The parts of boxes outside the page do not count: nothing is shown there.
int overlapCost(const PageDrawing& drawing, QSize sizePx, TextMetricsCache* cache = nullptr);

}  // namespace pagedrawing
