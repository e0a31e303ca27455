#pragma once

#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QRectF>

class QFont;
class QPainter;
class QString;

namespace pagedrawing {

// Text whose glyphs are larger than Qt's glyph cache keeps, drawn from their outlines. Qt itself
// loads and flattens the outline of every glyph of such a text on every draw, whether it shows
// or not; this flattens each glyph once per scale, keeps it for as long as this object lives,
// and fills only the glyphs that reach the visible area. The glyphs are those of Qt's own
// layout of the line, at the same places.
class OutlineText {
public:
    // Whether text in a font of this pixel size, under the painter's transform, is too large for
    // Qt's glyph cache on a device that Qt rasterises itself.
    static bool applies(const QPainter& painter, int pixelSize);

    // The text laid out as one line from its top-left corner, in the painter's pen colour, as
    // far as it reaches the visible area (device pixels). The painter's state is kept.
    void draw(QPainter& painter, const QPointF& top, const QFont& font, const QString& text,
              const QRectF& visible);

private:
    struct Key {
        QRawFont font;
        quint32 glyph = 0;
        double scaleX = 1, scaleY = 1;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.font, key.glyph, key.scaleX, key.scaleY);
        }
    };
    struct Outline {
        QPainterPath path;  // device pixels from the glyph's origin, curves flattened
        QRectF bounds;
    };

    const Outline& outline(const QRawFont& font, quint32 glyph, const QTransform& scale);

    QHash<Key, Outline> outlines_;
};

}  // namespace pagedrawing
