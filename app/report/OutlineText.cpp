/*
 * Draws large text by filling glyph outlines that are flattened once and then kept. A caller first
 * asks whether the text is too large for Qt's glyph cache; drawing then lays the line out, maps
 * each glyph's position to device pixels and fills the outlines that reach the visible area. The
 * kept outlines are shared by successive draws and are not dropped as scales change, so each new
 * scale adds entries.
 */
#include "report/OutlineText.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace pagedrawing {

namespace {

// Qt's own limit (QT_MAX_CACHED_GLYPH_SIZE, left at its default): larger glyphs are filled from
// their outlines.
constexpr double kCachedGlyphPx = 64;

}  // namespace

bool OutlineText::applies(const QPainter& painter, int pixelSize) {
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    const QTransform& t = painter.transform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
    // The size that counts is the one on the device: 40 px at scale 1 and a pixel ratio of 2 is
    // 80, above the limit, while exactly 64 is not.
    return pixelSize * std::max(std::abs(t.m11()), std::abs(t.m22())) * ratio > kCachedGlyphPx;
}

const OutlineText::Outline& OutlineText::outline(const QRawFont& font, quint32 glyph,
                                                 const QTransform& scale) {
    // The scales are compared exactly, so even a slightly different zoom flattens the glyph anew.
    const Key key{font, glyph, scale.m11(), scale.m22()};
    auto found = outlines_.find(key);
    if (found == outlines_.end()) {
        Outline flat;
        // With the path's default odd-even rule, overlapping contours of a glyph would cancel out
        // and leave holes.
        flat.path.setFillRule(Qt::WindingFill);
        // Scaling happens before flattening, so the curves get the detail that the final size
        // needs.
        for (const QPolygonF& polygon : font.pathForGlyph(glyph).toFillPolygons(scale))
            flat.path.addPolygon(polygon);
        flat.bounds = flat.path.boundingRect();
        found = outlines_.insert(key, flat);
    }
    // The reference points into the hash and holds only until the next insertion; the drawing loop
    // is done with each outline before it asks for another.
    return *found;
}

void OutlineText::draw(QPainter& painter, const QPointF& top, const QFont& font,
                       const QString& text, const QRectF& visible) {
    // As a picture lays out a line of text from its top.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QTextLayout layout(line, font, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setPosition(QPointF(0, 0));
    layout.endLayout();

    // Copied before the loop, which replaces the painter's transform for each glyph.
    const QTransform toDevice = painter.transform();
    // The translation is left out, so one outline serves a glyph wherever it stands on the page.
    const QTransform scale = QTransform::fromScale(toDevice.m11(), toDevice.m22());
    const QColor color = painter.pen().color();
    const bool smooth = painter.testRenderHint(QPainter::TextAntialiasing) &&
                        !(font.styleStrategy() & QFont::NoAntialias);
    painter.save();
    // A filled path follows the general antialiasing hint, not the one for text, so the text's
    // smoothness is carried over to it.
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF at = toDevice.map(top + positions[i]);
            const Outline& glyph = outline(raw, glyphs[i], scale);
            // A glyph with empty bounds, such as a space, intersects nothing and is skipped here
            // too.
            if (!glyph.bounds.translated(at).intersects(visible)) continue;
            // The outline is already in device pixels, so only a move is left; the full transform
            // would scale it twice.
            painter.setTransform(QTransform::fromTranslate(at.x(), at.y()));
            painter.fillPath(glyph.path, color);
        }
    }
    painter.restore();
}

}  // namespace pagedrawing
