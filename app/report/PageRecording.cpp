/*
 * Converts between a QPicture and a PageDrawing, a plain list of ops that either set state or draw
 * one primitive. record() plays the picture onto a RecordingDevice, whose engine checks and
 * collects the ops; toPicture() goes the other way, with OpPainter issuing each op to a painter on
 * a new picture. Both directions rely on the order of the ops, since a state op holds until the
 * next of its kind. The two also meet in replayShift(), which plays a scrap of text through the
 * recording side to learn how far replay moves it. OpLimits is the one set of limits, used while
 * recording and by withinLimits().
 */
#include "report/PageRecording.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace pagerecording {

namespace {

// The limit itself is allowed, on both sides of zero; NaN and infinity are not.
bool within(double value, double limit) { return std::isfinite(value) && std::abs(value) <= limit; }

bool pointWithin(const QPointF& p) {
    return within(p.x(), kMaxCoordinate) && within(p.y(), kMaxCoordinate);
}

bool rectWithin(const QRectF& r) {
    return pointWithin(r.topLeft()) && within(r.width(), kMaxCoordinate) &&
           within(r.height(), kMaxCoordinate);
}

// A visitor with one overload per kind of op, so a new kind of op does not compile until its
// limits are stated here. It only judges: an op is accepted or refused as it is, with no value
// clamped.
struct OpLimits {
    bool operator()(const PenOp& pen) const {
        if (!within(pen.width, kMaxPenWidth) || pen.width < 0 ||
            !within(pen.miterLimit, kMaxMiterLimit) || pen.miterLimit < 0 ||
            !within(pen.dashOffset, kMaxCoordinate))
            return false;
        // Only a custom dash carries runs. Requiring an empty list for the other styles leaves one
        // way to write each such pen.
        if (pen.style != Qt::CustomDashLine) return pen.dashPattern.empty();
        // Qt takes on and off runs in pairs.
        const std::size_t n = pen.dashPattern.size();
        // A pattern of 4 on, 2 off has two entries and passes the pair test; 4, 2, 1 has three and
        // fails. The length is checked before the runs, so an overlong list is not walked.
        if (n == 0 || n % 2 != 0 || n > static_cast<std::size_t>(kMaxDashEntries)) return false;
        for (double run : pen.dashPattern)
            if (!within(run, kMaxDashRun) || run < kMinDashRun) return false;
        return true;
    }
    bool operator()(const BrushOp&) const { return true; }
    bool operator()(const FontOp& font) const {
        // A size is given in pixels or in points, with -1 in the field not used, the same value
        // QFont reports there. A font with both set, or neither, is refused.
        const bool sized =
            font.pixelSize > 0
                ? font.pixelSize <= kMaxFontPx && font.pointSize == -1
                : font.pixelSize == -1 && within(font.pointSize, kMaxFontPt) && font.pointSize > 0;
        return sized && font.family.size() <= kMaxFamilyChars && font.weight >= 1 &&
               font.weight <= 1000 && (font.styleStrategy & ~kStyleStrategyMask) == 0;
    }
    bool operator()(const TransformOp& t) const {
        // The skew terms must be exactly zero, which leaves scaling, mirroring and moving.
        if (t.m12 != 0 || t.m21 != 0 || !within(t.dx, kMaxCoordinate) ||
            !within(t.dy, kMaxCoordinate))
            return false;
        // Absolute values let mirrored scales through. The last test bounds how uneven the two may
        // be: scales of -2 and 0.5 become 2 and 0.5, and pass only if kMaxScaleRatio is at least
        // 4.
        const double sx = std::abs(t.m11);
        const double sy = std::abs(t.m22);
        return within(sx, kMaxScale) && within(sy, kMaxScale) && sx >= 1 / kMaxScale &&
               sy >= 1 / kMaxScale && std::max(sx, sy) <= kMaxScaleRatio * std::min(sx, sy);
    }
    bool operator()(const BackgroundOp&) const { return true; }
    // Rejects any bit outside the mask, so that an accepted value is made up of known hints only.
    bool operator()(const RenderHintsOp& h) const { return (h.hints & ~kRenderHintsMask) == 0; }
    bool operator()(const RectOp& r) const { return rectWithin(r.rect); }
    bool operator()(const EllipseOp& e) const { return rectWithin(e.rect); }
    bool operator()(const LineOp& l) const {
        return pointWithin(l.line.p1()) && pointWithin(l.line.p2());
    }
    bool operator()(const TextOp& t) const {
        return pointWithin(t.baseline) && !t.text.isEmpty() && t.text.size() <= kMaxTextChars;
    }
};

// The rectangle whose path QPainterPath::addRect() gives: its corner, then the other three
// corners clockwise and back.
std::optional<QRectF> rectangleOf(const QPainterPath& path) {
    // The count and the element types are settled before any geometry: a move followed by four
    // lines. Curves or a second move inside the path end the match.
    if (path.elementCount() != 5 || !path.elementAt(0).isMoveTo()) return std::nullopt;
    QPointF p[5];
    for (int i = 0; i < 5; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (i > 0 && !e.isLineTo()) return std::nullopt;
        p[i] = QPointF(e.x, e.y);
    }
    if (p[1].y() != p[0].y() || p[2].x() != p[1].x() || p[3].y() != p[2].y() ||
        p[3].x() != p[0].x() || p[4] != p[0])
        return std::nullopt;
    // Built from the first corner and the one opposite: corners (5, 5) and (25, 15) give a width
    // of 20 and a height of 10. A rectangle drawn with a negative size keeps its sign.
    return QRectF(p[0], QSizeF(p[1].x() - p[0].x(), p[2].y() - p[0].y()));
}

// The 1.0 in the maximum keeps the tolerance from shrinking to nothing near zero, where a purely
// relative test would reject tiny rounding differences.
bool nearlyEqual(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The ellipse whose path QPainterPath::addEllipse() gives: four curves from the right-hand end
// of its middle, the first ending at the bottom, the second at the left, the third at the top.
std::optional<QRectF> ellipseOf(const QPainterPath& path) {
    if (path.elementCount() != 13) return std::nullopt;
    // Elements come in threes after the opening move: two control points, then the end of the
    // curve. Hence the ends at 3, 6 and 9, which with the start give the four edges. For an
    // ellipse 40 wide starting at x = 10, element 0 is at 50 and element 6 at 10.
    const double left = path.elementAt(6).x;
    const double top = path.elementAt(9).y;
    const QRectF rect(left, top, path.elementAt(0).x - left, path.elementAt(3).y - top);
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height())) return std::nullopt;
    QPainterPath expected;
    expected.addEllipse(rect);
    // addEllipse() adds nothing for a rectangle without any size, so the count is checked before
    // the elements are read by index.
    if (expected.elementCount() != 13) return std::nullopt;
    for (int i = 0; i < 13; ++i) {
        const QPainterPath::Element a = path.elementAt(i);
        const QPainterPath::Element b = expected.elementAt(i);
        if (a.type != b.type || !nearlyEqual(a.x, b.x) || !nearlyEqual(a.y, b.y))
            return std::nullopt;
    }
    return rect;
}

// The inverse of fontOp(), which also uses it to test whether a font survives the round trip. A
// property added to FontOp has to be handled in both.
QFont toFont(const FontOp& op) {
    QFont font(op.family);
    if (op.pixelSize > 0)
        font.setPixelSize(op.pixelSize);
    else
        font.setPointSizeF(op.pointSize);
    font.setWeight(QFont::Weight(op.weight));
    font.setStyle(op.style);
    font.setHintingPreference(op.hinting);
    font.setKerning(op.kerning);
    font.setStyleStrategy(QFont::StyleStrategy(op.styleStrategy));
    return font;
}

QPen toPen(const PenOp& op) {
    QPen pen(QColor::fromRgba64(op.color), op.width);
    // setDashPattern() also turns the style into CustomDashLine, so the style is set by hand only
    // for the others.
    if (op.style == Qt::CustomDashLine)
        pen.setDashPattern(QList<qreal>(op.dashPattern.begin(), op.dashPattern.end()));
    else
        pen.setStyle(op.style);
    pen.setCosmetic(op.cosmetic);
    pen.setCapStyle(op.cap);
    pen.setJoinStyle(op.join);
    pen.setMiterLimit(op.miterLimit);
    pen.setDashOffset(op.dashOffset);
    return pen;
}

QBrush toBrush(const BrushOp& op) {
    // A default brush, as the colour of an absent fill has no meaning; brushOp() drops it in the
    // same way.
    if (op.style == Qt::NoBrush) return QBrush();
    return QBrush(QColor::fromRgba64(op.color), op.style);
}

// Replays onto nothing: each drawing call becomes a primitive after the state ops it needs.
class RecordingEngine : public QPaintEngine {
public:
    // With all features claimed, the painter hands things like clips, opacity and transforms over
    // as state, so that prepare() can refuse what an op cannot hold.
    RecordingEngine() : QPaintEngine(AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        if (flags & DirtyBrushOrigin) brushOrigin_ = state.brushOrigin();
        // Text takes its font from this state and not from the text item, so prepare() can write
        // it along with the other settings.
        if (flags & DirtyFont) font_ = state.font();
        if (flags & DirtyBackground) background_ = state.backgroundBrush();
        if (flags & DirtyBackgroundMode) backgroundMode_ = state.backgroundMode();
        if (flags & DirtyTransform) transform_ = state.transform();
        if (flags & DirtyHints) {
            hints_ = int(state.renderHints());
            // Keeps apart hints reported as zero, which are written down, and hints never
            // reported, which are not.
            hintsSet_ = true;
        }
        if (flags & DirtyCompositionMode) composition_ = state.compositionMode();
        if (flags & DirtyOpacity) opacity_ = state.opacity();
        // Two facts make a clip effective: that one is set, followed here, and that clipping is
        // enabled, followed below. A clip that is set but switched off does not refuse the
        // drawing.
        if (flags & (DirtyClipRegion | DirtyClipPath))
            clipped_ = state.clipOperation() != Qt::NoClip;
        if (flags & DirtyClipEnabled) clipEnabled_ = state.isClipEnabled();
    }

    void drawRects(const QRect* rects, int count) override {
        // The condition is evaluated for each rectangle, so the loop stops at the first one
        // refused. Repeated calls add no state ops while the settings stay the same.
        for (int i = 0; i < count && prepare(Uses::PenAndBrush); ++i) add(RectOp{QRectF(rects[i])});
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count && prepare(Uses::PenAndBrush); ++i) add(RectOp{rects[i]});
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count && prepare(Uses::Pen); ++i) add(LineOp{QLineF(lines[i])});
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count && prepare(Uses::Pen); ++i) add(LineOp{lines[i]});
    }
    void drawEllipse(const QRect& rect) override {
        if (prepare(Uses::PenAndBrush)) add(EllipseOp{QRectF(rect)});
    }
    void drawEllipse(const QRectF& rect) override {
        if (prepare(Uses::PenAndBrush)) add(EllipseOp{rect});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QString text = item.text();
        // An empty text draws nothing, and OpLimits would reject it as an op, so it is skipped
        // without a refusal.
        if (text.isEmpty()) return;
        if (text.size() > kMaxTextChars) {
            refuse(QStringLiteral("it holds a text longer than %1 characters").arg(kMaxTextChars));
            return;
        }
        if (prepare(Uses::PenAndFont)) add(TextOp{p, text});
    }

    // A picture keeps a rectangle or an ellipse as the path Qt's default engine makes of it,
    // and a line as a two-point polyline: they are taken back as what they were drawn as.
    void drawPath(const QPainterPath& path) override {
        // The shape is recognised before prepare() runs, so that a path which is refused adds no
        // state ops. The rectangle test comes first as it is the cheaper one.
        if (const auto rect = rectangleOf(path)) {
            if (prepare(Uses::PenAndBrush)) add(RectOp{*rect});
        } else if (const auto ellipse = ellipseOf(path)) {
            if (prepare(Uses::PenAndBrush)) add(EllipseOp{*ellipse});
        } else {
            refuse(QStringLiteral("it holds a path"));
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count == 2 && mode == PolylineMode) {
            if (prepare(Uses::Pen)) add(LineOp{QLineF(points[0], points[1])});
        } else {
            refuse(QStringLiteral("it holds a polygon or polyline"));
        }
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        if (count == 2 && mode == PolylineMode) {
            if (prepare(Uses::Pen)) add(LineOp{QLineF(points[0], points[1])});
        } else {
            refuse(QStringLiteral("it holds a polygon or polyline"));
        }
    }
    void drawPoints(const QPointF*, int) override { refuse(QStringLiteral("it holds points")); }
    void drawPoints(const QPoint*, int) override { refuse(QStringLiteral("it holds points")); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {
        refuse(QStringLiteral("it holds a pixmap"));
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {
        refuse(QStringLiteral("it holds a pixmap"));
    }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        refuse(QStringLiteral("it holds an image"));
    }

    PageDrawing drawing;
    QString error;  // the first thing refused

private:
    // Which settings a primitive depends on. The rest are neither written nor checked, so a
    // gradient brush left in the painter does not refuse a line or a text.
    enum class Uses { Pen, PenAndBrush, PenAndFont };

    void refuse(const QString& why) {
        if (error.isEmpty()) error = why;
    }

    // Each op enters the drawing here, state ops included, so they count towards kMaxOps too. Once
    // something is refused no more is added, and record() then discards what was collected.
    void add(PageOp op) {
        if (!error.isEmpty()) return;
        if (drawing.ops.size() >= static_cast<std::size_t>(kMaxOps)) {
            refuse(QStringLiteral("it holds more than %1 drawing steps").arg(kMaxOps));
            return;
        }
        if (!std::visit(OpLimits(), op)) {
            refuse(QStringLiteral("it holds a drawing beyond the limits of the file"));
            return;
        }
        drawing.ops.push_back(std::move(op));
    }

    template <class Op>
    void emitIfChanged(std::optional<Op>& last, Op op) {
        // An empty last stands for a value not known, so the first op of its kind is written. If a
        // pen goes red, blue, red with a line after each, three pen ops result; if it changes
        // between lines but returns to red before the next one, only the first is written.
        if (last && *last == op) return;
        // Updated before add(), which may refuse the op. That leaves last ahead of the drawing,
        // but nothing is recorded after a refusal, so it is not relied on again.
        last = op;
        add(std::move(op));
    }

    std::optional<BrushOp> brushOp(const QBrush& brush, const char* what) {
        const Qt::BrushStyle style = brush.style();
        if (style == Qt::NoBrush) return BrushOp{};
        // Gradients and textures have higher style numbers than the last hatch pattern, so this
        // lets through solid, dense and hatched fills only.
        if (style > Qt::DiagCrossPattern) {
            refuse(
                QStringLiteral("it holds %1 with a gradient or texture").arg(QLatin1String(what)));
            return std::nullopt;
        }
        // A transform moves or stretches a hatch but cannot change a solid colour, so it matters
        // only for patterns.
        if (style != Qt::SolidPattern && !brush.transform().isIdentity()) {
            refuse(
                QStringLiteral("it holds %1 with a transformed pattern").arg(QLatin1String(what)));
            return std::nullopt;
        }
        return BrushOp{brush.color().rgba64(), style};
    }

    std::optional<PenOp> penOp(const QPen& pen) {
        // Only the style is kept, so that invisible pens with different colours or widths count as
        // the same and write no extra ops.
        if (pen.style() == Qt::NoPen) {
            PenOp none;
            none.style = Qt::NoPen;
            return none;
        }
        if (pen.brush().style() != Qt::SolidPattern) {
            refuse(QStringLiteral("it holds a pen with a pattern, gradient or texture"));
            return std::nullopt;
        }
        PenOp op;
        op.color = pen.color().rgba64();
        op.style = pen.style();
        op.width = pen.widthF();
        op.cosmetic = pen.isCosmetic();
        op.cap = pen.capStyle();
        op.join = pen.joinStyle();
        op.miterLimit = pen.miterLimit();
        if (op.style == Qt::CustomDashLine) {
            // Copied for custom dashes alone, in keeping with OpLimits, which refuses runs on any
            // other style.
            const QList<qreal> pattern = pen.dashPattern();
            op.dashPattern.assign(pattern.begin(), pattern.end());
        }
        op.dashOffset = pen.dashOffset();
        return op;
    }

    std::optional<FontOp> fontOp(const QFont& font) {
        FontOp op;
        op.family = font.family();
        op.pixelSize = font.pixelSize();
        // pixelSize() is -1 for a font sized in points and pointSizeF() is -1 for one sized in
        // pixels. Taking just one keeps to the two forms OpLimits accepts: 16 pixels gives (16,
        // -1), 12 points gives (-1, 12).
        op.pointSize = op.pixelSize > 0 ? -1 : font.pointSizeF();
        op.weight = font.weight();
        op.style = font.style();
        op.hinting = font.hintingPreference();
        op.kerning = font.kerning();
        op.styleStrategy = int(font.styleStrategy());
        // Whatever else the font asks for must be what the kept settings give on their own.
        QFont plain = font;
        plain.setUnderline(false);
        plain.setStrikeOut(false);
        plain.setOverline(false);
        // Rebuilds the font from the op and compares it with the original, which catches settings
        // FontOp has no field for, such as letter spacing. resolve() completes the rebuilt font
        // from the default one first. The decorations are cleared from the copy, so an underline
        // does not refuse the text.
        if (toFont(op).resolve(QFont()) != plain) {
            refuse(QStringLiteral("it holds text in a font with settings the file cannot keep (%1)")
                       .arg(font.toString()));
            return std::nullopt;
        }
        return op;
    }

    // The state ops a drawing call needs, when they differ from those already written down.
    bool prepare(Uses uses) {
        if (!error.isEmpty()) return false;
        // These tests come before the first state op, so a drawing refused by them leaves no
        // settings behind. Any that fail add up to one reason, the first in this order.
        if (clipped_ && clipEnabled_) refuse(QStringLiteral("it holds a clipped drawing"));
        if (composition_ != QPainter::CompositionMode_SourceOver)
            refuse(QStringLiteral("it holds a drawing with a composition mode"));
        if (opacity_ != 1.0) refuse(QStringLiteral("it holds a translucent drawing"));
        // Qt's transform types grow from none through translate and scale to rotate, shear and
        // project, so one comparison covers rotation and shear. Perspective is asked first to get
        // its own reason.
        if (transform_.type() == QTransform::TxProject)
            refuse(QStringLiteral("it holds a drawing in perspective"));
        else if (transform_.type() > QTransform::TxScale)
            refuse(QStringLiteral("it holds a rotated or sheared drawing"));
        if (!error.isEmpty()) return false;

        emitIfChanged(lastTransform_,
                      TransformOp{transform_.m11(), transform_.m12(), transform_.m21(),
                                  transform_.m22(), transform_.dx(), transform_.dy()});
        // Hints set at all are written down: they hold against whatever painter replays the page.
        if (hintsSet_) emitIfChanged(lastHints_, RenderHintsOp{hints_ & kRenderHintsMask});
        // Starts as the default, which is also what lastBackground_ starts with. A page that never
        // turns opaque therefore writes no background, while one that turns opaque and back writes
        // both changes.
        BackgroundOp background;
        if (backgroundMode_ == Qt::OpaqueMode) {
            const auto brush = brushOp(background_, "a background");
            if (!brush) return false;
            background = BackgroundOp{Qt::OpaqueMode, *brush};
        }
        emitIfChanged(lastBackground_, background);
        const auto pen = penOp(pen_);
        if (!pen) return false;
        emitIfChanged(lastPen_, *pen);
        if (uses == Uses::PenAndBrush) {
            const auto brush = brushOp(brush_, "a fill");
            if (!brush) return false;
            // A moved origin shifts a pattern within the shape, and no op can express that. Solid
            // fills and absent ones look the same from any origin.
            if (brush->style > Qt::SolidPattern && brushOrigin_ != QPointF(0, 0)) {
                refuse(QStringLiteral("it holds a pattern fill with a moved origin"));
                return false;
            }
            emitIfChanged(lastBrush_, *brush);
        }
        if (uses == Uses::PenAndFont) {
            const auto font = fontOp(font_);
            if (!font) return false;
            emitIfChanged(lastFont_, *font);
        }
        // emitIfChanged() may itself have been refused, by the limits or the number of ops, so
        // error is read once more before the caller adds its primitive.
        return error.isEmpty();
    }

    // The painter's side: what was last reported, whether or not a drawing has used it. The
    // last... fields below are the drawing's side, and prepare() brings the second in line with
    // the first.
    QPen pen_;
    QBrush brush_;
    QPointF brushOrigin_;
    QFont font_;
    QBrush background_;
    Qt::BGMode backgroundMode_ = Qt::TransparentMode;
    QTransform transform_;
    int hints_ = 0;
    bool hintsSet_ = false;
    QPainter::CompositionMode composition_ = QPainter::CompositionMode_SourceOver;
    double opacity_ = 1;
    bool clipped_ = false;
    bool clipEnabled_ = false;

    // What a replay of the ops so far leaves in force. Before the first op, the replaying
    // painter's own pen, brush and font stand, as they do for the picture itself.
    std::optional<TransformOp> lastTransform_ = TransformOp{};
    std::optional<RenderHintsOp> lastHints_;
    std::optional<BackgroundOp> lastBackground_ = BackgroundOp{};
    // Left empty because the pen of the painter that replays the ops is not known; the first
    // drawing writes its pen even if it is the default one.
    std::optional<PenOp> lastPen_;
    std::optional<BrushOp> lastBrush_;
    std::optional<FontOp> lastFont_;
};

// A device of the pictures' own resolution, so that replaying a picture onto it does not scale.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(QSize sizePx) : sizePx_(sizePx) {}
    ~RecordingDevice() override = default;

    QPaintEngine* paintEngine() const override { return &engine_; }
    RecordingEngine& engine() const { return engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        // An empty picture, made only to ask for the resolution Qt gives pictures, so that no
        // number has to be fixed here.
        const QPicture reference;
        switch (metric) {
            case PdmWidth:
                return sizePx_.width();
            case PdmHeight:
                return sizePx_.height();
            case PdmWidthMM:
                return qRound(sizePx_.width() * 25.4 / reference.logicalDpiX());
            case PdmHeightMM:
                return qRound(sizePx_.height() * 25.4 / reference.logicalDpiY());
            case PdmDpiX:
            case PdmPhysicalDpiX:
                return reference.logicalDpiX();
            case PdmDpiY:
            case PdmPhysicalDpiY:
                return reference.logicalDpiY();
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return std::numeric_limits<int>::max();
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

private:
    QSize sizePx_;
    // Part of the device, so it lives exactly as long. It is mutable because Qt asks for the
    // engine through a const method and then changes it by painting.
    mutable RecordingEngine engine_;
};

// Where replaying a picture puts text that was drawn at the origin. A picture keeps a text's
// starting point but lays the text out again on replay, from the line's top found with the
// font's rounded ascent; the line's own ascent is not rounded (and grows with any fallback font
// the text needs), so the text lands a fraction of a pixel away. Text is drawn back this much
// earlier so that it lands where it was seen.
QPointF replayShift(const QFont& font, const QString& text) {
    QPicture scratch;
    QPainter painter;
    if (!painter.begin(&scratch)) return {};
    // Only the font matters for the shift, so the scratch painter keeps its default pen and has no
    // transform. The result is in the coordinates the text is drawn in.
    painter.setFont(font);
    painter.drawText(QPointF(0, 0), text);
    if (!painter.end()) return {};
    RecordingDevice device(QSize(1, 1));
    if (!painter.begin(&device)) return {};
    scratch.play(&painter);
    // Ended here because the device is declared after the painter and is destroyed before it; a
    // painter still active would be left pointing at it.
    painter.end();
    // The text went in at (0, 0), so the baseline seen is the shift itself. If no text op was
    // recorded, for instance because the font was refused, the shift is zero and the text is drawn
    // where its op says.
    for (const PageOp& op : device.engine().drawing.ops)
        if (const auto* seen = std::get_if<TextOp>(&op)) return seen->baseline;
    return {};
}

// The visitor that turns ops back into painter calls. It keeps the font in force and the shifts
// measured with it, so one object must serve the whole run of ops.
class OpPainter {
public:
    explicit OpPainter(QPainter& painter) : painter_(painter) {}

    void operator()(const PenOp& op) { painter_.setPen(toPen(op)); }
    void operator()(const BrushOp& op) { painter_.setBrush(toBrush(op)); }
    void operator()(const FontOp& op) {
        font_ = toFont(op);
        painter_.setFont(font_);
        // Shifts are measured with a particular font, so those found with the previous one no
        // longer apply.
        shifts_.clear();
    }
    void operator()(const TransformOp& op) {
        // Replaces the transform instead of adding to it, since each op carries the whole matrix.
        painter_.setTransform(QTransform(op.m11, op.m12, op.m21, op.m22, op.dx, op.dy));
    }
    void operator()(const BackgroundOp& op) {
        painter_.setBackgroundMode(op.mode);
        painter_.setBackground(toBrush(op.brush));
    }
    void operator()(const RenderHintsOp& op) {
        // Hints in the op are switched on and the others within the mask off, so the result does
        // not depend on what the painter had before. With a mask of 3 and hints of 1, bit 1 is set
        // and ~1 & 3 = 2 is cleared.
        painter_.setRenderHints(QPainter::RenderHints(op.hints), true);
        painter_.setRenderHints(QPainter::RenderHints(~op.hints & kRenderHintsMask), false);
    }
    void operator()(const RectOp& op) { painter_.drawRect(op.rect); }
    void operator()(const EllipseOp& op) { painter_.drawEllipse(op.rect); }
    void operator()(const LineOp& op) { painter_.drawLine(op.line); }
    void operator()(const TextOp& op) {
        // Measuring takes a recording and a replay, so each distinct text is measured once per
        // font op; a label repeated on the page reuses its shift.
        auto shift = shifts_.find(op.text);
        if (shift == shifts_.end())
            shift = shifts_.emplace(op.text, replayShift(font_, op.text)).first;
        // If replay moves a text down by 0.3, a baseline of 100 is drawn at 99.7 and lands at 100.
        // The subtraction happens before the painter applies its transform, in the same units the
        // shift was measured in.
        painter_.drawText(op.baseline - shift->second, op.text);
    }

private:
    QPainter& painter_;
    QFont font_;                         // the painter's own until a font op
    std::map<QString, QPointF> shifts_;  // per text, for the font in force
};

}  // namespace

bool withinLimits(const PageOp& op) { return std::visit(OpLimits(), op); }

// Returns the ops, or nothing with the reason in *error when the caller passed one. The device is
// declared before the painter, so that it outlives it on every way out.
std::optional<PageDrawing> record(const QPicture& picture, QSize sizePx, QString* error) {
    RecordingDevice device(sizePx);
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error) *error = QStringLiteral("its drawing could not be read");
        return std::nullopt;
    }
    QPicture copy = picture;  // play() is not const
    const bool played = copy.play(&painter);
    painter.end();
    RecordingEngine& engine = device.engine();
    // A refusal during play is the more exact reason, so the general message is used only when
    // there is none.
    if (!played && engine.error.isEmpty())
        engine.error = QStringLiteral("its drawing could not be read");
    if (!engine.error.isEmpty()) {
        if (error) *error = engine.error;
        return std::nullopt;
    }
    // The drawing belongs to the local device's engine, so it has to be moved out explicitly;
    // returned by name it would be copied.
    return std::move(engine.drawing);
}

std::optional<QPicture> toPicture(const PageDrawing& drawing, QSize sizePx) {
    QPicture picture;
    // Gives the picture the size of the page, whatever area the ops happen to cover.
    picture.setBoundingRect(QRect(QPoint(0, 0), sizePx));
    QPainter painter;
    if (!painter.begin(&picture)) return std::nullopt;
    OpPainter draw(painter);
    // Strictly in order, as a primitive depends on the state ops before it. The same visitor is
    // used throughout, so its font and shifts carry over from op to op.
    for (const PageOp& op : drawing.ops) std::visit(draw, op);
    // A picture is complete only once its painter has ended, so a failure here returns nothing.
    if (!painter.end()) return std::nullopt;
    return picture;
}

}  // namespace pagerecording
