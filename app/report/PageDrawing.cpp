/*
 * Records a page's drawing as a list of small ops, checks single values against the limits, and
 * turns the stored settings into Qt's own objects. Recording a setting looks its value up in the
 * table of its kind and appends an op with the row; primitives carry their numbers themselves, and
 * texts point into one shared run of characters. Since an op means something only together with
 * the settings before it, the order of the calls is part of the drawing. Recording checks no
 * limits, so a caller that needs them must ask separately.
 */
#include "report/PageDrawing.h"

#include <algorithm>
#include <cmath>

namespace pagedrawing {

namespace {

// The test for finite values comes first, so that neither NaN nor an infinity passes; the limit
// itself is allowed.
bool within(double value, double limit) { return std::isfinite(value) && std::abs(value) <= limit; }

// The row of a value in its table, added when it is not there yet.
template <class T>
quint32 rowOf(std::vector<T>& table, const T& value) {
    // Searches from the newest row back, so a recently added value is found quickly. The counter
    // is unsigned, so it is tested before it is lowered and the loop ends cleanly on an empty
    // table.
    for (std::size_t i = table.size(); i-- > 0;)
        if (table[i] == value) return static_cast<quint32>(i);
    table.push_back(value);
    return static_cast<quint32>(table.size() - 1);
}

Op settingOp(OpKind kind, quint32 ref) {
    Op op;
    op.kind = kind;
    op.ref = ref;
    return op;
}

Op shapeOp(OpKind kind, double a, double b, double c, double d) {
    Op op;
    // Coordinates narrow to float to keep the op small. Whole pixels stay exact up to 16777216,
    // well past kMaxCoordinate; fractions get coarser as values grow, to steps of 1/16 near a
    // million.
    op.kind = kind;
    op.a = float(a);
    op.b = float(b);
    op.c = float(c);
    op.d = float(d);
    return op;
}

}  // namespace

void PageDrawing::setPen(const Pen& pen) {
    // Setting the same pen twice appends two ops but keeps a single row, and both ops name it.
    ops.push_back(settingOp(OpKind::Pen, rowOf(pens, pen)));
}

void PageDrawing::setBrush(const Brush& brush) {
    ops.push_back(settingOp(OpKind::Brush, rowOf(brushes, brush)));
}

void PageDrawing::setFont(const Font& font) {
    ops.push_back(settingOp(OpKind::Font, rowOf(fonts, font)));
}

void PageDrawing::setTransform(const Transform& transform) {
    ops.push_back(settingOp(OpKind::Transform, rowOf(transforms, transform)));
}

void PageDrawing::setBackground(const Background& background) {
    ops.push_back(settingOp(OpKind::Background, rowOf(backgrounds, background)));
}

// The hints are a plain bit set and travel in ref itself, without a table.
void PageDrawing::setHints(int hints) { ops.push_back(settingOp(OpKind::Hints, quint32(hints))); }

void PageDrawing::addRect(const QRectF& r) {
    ops.push_back(shapeOp(OpKind::Rect, r.x(), r.y(), r.width(), r.height()));
}

void PageDrawing::addEllipse(const QRectF& r) {
    ops.push_back(shapeOp(OpKind::Ellipse, r.x(), r.y(), r.width(), r.height()));
}

void PageDrawing::addLine(const QLineF& l) {
    ops.push_back(shapeOp(OpKind::Line, l.x1(), l.y1(), l.x2(), l.y2()));
}

void PageDrawing::addText(const QPointF& baseline, QStringView text) {
    Op op = shapeOp(OpKind::Text, baseline.x(), baseline.y(), 0, 0);
    op.length = quint16(text.size());
    // Must be read before the characters are appended: with 10 units already stored, "abc" gets
    // ref 10 and length 3.
    op.ref = quint32(chars.size());
    chars.insert(chars.end(), text.utf16(), text.utf16() + text.size());
    ops.push_back(op);
}

// Compares the recordings, not what they would look like: two drawings that show the same picture
// but filled their tables in a different order are unequal, as their row numbers differ.
bool PageDrawing::operator==(const PageDrawing& other) const {
    const auto sameOps = [](const Op& x, const Op& y) {
        return x.kind == y.kind && x.length == y.length && x.ref == y.ref && x.a == y.a &&
               x.b == y.b && x.c == y.c && x.d == y.d;
    };
    return std::equal(ops.begin(), ops.end(), other.ops.begin(), other.ops.end(), sameOps) &&
           pens == other.pens && brushes == other.brushes && fonts == other.fonts &&
           transforms == other.transforms && backgrounds == other.backgrounds &&
           chars == other.chars;
}

bool withinLimits(const Pen& pen) {
    // An invisible pen strokes nothing, so it is held only to the rules for solid ones.
    const bool patterned = pen.style != Qt::SolidLine && pen.style != Qt::NoPen;
    // The finite check has to stand beside the sign check, because NaN < 0 is false and would slip
    // through. A cosmetic pen of width 3 passes when solid but fails with any pattern.
    if (!within(pen.width, kMaxPenWidth) || pen.width < 0 ||
        (pen.cosmetic && pen.width > kMaxCosmeticPenWidth) ||
        (patterned && (!pen.cosmetic || pen.width > kMaxPatternedPenWidth)) ||
        !within(pen.miterLimit, kMaxMiterLimit) || pen.miterLimit < 0 ||
        !within(pen.dashOffset, kMaxCoordinate))
        return false;
    // Runs belong to custom dashes alone; a pen of another style that carries some is refused.
    if (pen.style != Qt::CustomDashLine) return pen.dashPattern.empty();
    // Qt takes on and off runs in pairs.
    const std::size_t n = pen.dashPattern.size();
    if (n == 0 || n % 2 != 0 || n > static_cast<std::size_t>(kMaxDashEntries)) return false;
    return std::all_of(pen.dashPattern.begin(), pen.dashPattern.end(),
                       [](double run) { return within(run, kMaxDashRun) && run >= kMinDashRun; });
}

bool withinLimits(const Font& font) {
    // Any style strategy bit outside the mask refuses the whole font rather than being cleared.
    return font.pixelSize > 0 && font.pixelSize <= kMaxFontPx &&
           font.family.size() <= kMaxFamilyChars && font.weight >= 1 && font.weight <= 1000 &&
           (font.styleStrategy & ~kStyleStrategyMask) == 0;
}

bool withinLimits(const Transform& t) {
    if (!within(t.dx, kMaxCoordinate) || !within(t.dy, kMaxCoordinate)) return false;
    // Only the size of a scale is limited, so a mirrored page with a negative scale passes.
    const double sx = std::abs(t.m11);
    const double sy = std::abs(t.m22);
    // The lower bound of 1/16 rules out a zero scale. Scales of 8 and 2 have a ratio of 4 and just
    // pass; 8 and 1 do not.
    return within(sx, kMaxScale) && within(sy, kMaxScale) && sx >= 1 / kMaxScale &&
           sy >= 1 / kMaxScale && std::max(sx, sy) <= kMaxScaleRatio * std::min(sx, sy);
}

bool withinLimits(const Op& op) {
    switch (op.kind) {
        case OpKind::Rect:
        case OpKind::Ellipse:
        case OpKind::Line:
            return within(op.a, kMaxCoordinate) && within(op.b, kMaxCoordinate) &&
                   within(op.c, kMaxCoordinate) && within(op.d, kMaxCoordinate);
        case OpKind::Text:
            // A text uses only a and b, so c and d are not looked at. Empty texts are refused.
            return within(op.a, kMaxCoordinate) && within(op.b, kMaxCoordinate) && op.length > 0 &&
                   op.length <= kMaxTextChars;
        // Setting ops hold no coordinates. Whether their row exists in its table is not tested
        // here.
        default:
            return true;
    }
}

bool hintsWithinLimits(quint32 hints) { return (hints & ~quint32(kRenderHintsMask)) == 0; }

QPen toQPen(const Pen& op) {
    QPen pen(QColor::fromRgba64(op.color), op.width);
    // Giving a pattern also switches the pen to the custom dash style, so the style is set only
    // for the others.
    if (op.style == Qt::CustomDashLine)
        pen.setDashPattern(QList<qreal>(op.dashPattern.begin(), op.dashPattern.end()));
    else
        pen.setStyle(op.style);
    pen.setCosmetic(op.cosmetic);
    pen.setCapStyle(op.cap);
    pen.setJoinStyle(op.join);
    pen.setMiterLimit(op.miterLimit);
    // Has to follow the style, since a change of style in QPen resets the dash offset to 0.
    pen.setDashOffset(op.dashOffset);
    return pen;
}

QBrush toQBrush(const Brush& op) {
    // The stored colour is dropped here, as nothing is filled with it.
    if (op.style == Qt::NoBrush) return QBrush();
    return QBrush(QColor::fromRgba64(op.color), op.style);
}

QFont toQFont(const Font& op) {
    QFont font(op.family);
    font.setPixelSize(op.pixelSize);
    font.setWeight(QFont::Weight(op.weight));
    font.setStyle(op.style);
    font.setHintingPreference(op.hinting);
    font.setKerning(op.kerning);
    font.setStyleStrategy(QFont::StyleStrategy(op.styleStrategy));
    return font;
}

// The two zeros are the shear terms, which a recorded transform cannot hold.
QTransform toQTransform(const Transform& t) { return QTransform(t.m11, 0, 0, t.m22, t.dx, t.dy); }

}  // namespace pagedrawing
