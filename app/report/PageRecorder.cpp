/*
 * Turns what a QPainter draws into a PageDrawing, by posing as a paint device whose engine writes
 * calls down instead of rendering them. record() runs a drawing function against a fresh recorder;
 * the painter reports its settings through updateState(), and a drawing call then passes through
 * prepare(), which writes down the settings that changed, before the shape itself is added. The
 * first refusal is kept in the engine's error, which makes prepare() turn down later calls and
 * page() return nothing, so a partly recorded page is not handed out. page() is meant to be read
 * once the painter has ended.
 */
#include "report/PageRecorder.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace pagedrawing;

namespace {

// The rectangle whose path QPainterPath::addRect() gives: its corner, then the other three
// corners clockwise and back.
std::optional<QRectF> rectangleOf(const QPainterPath& path) {
    // One move and four lines make five elements. A rectangle at (10, 20) sized 30 by 40 gives
    // (10, 20), (40, 20), (40, 60), (10, 60) and (10, 20) again. A path with another count, such
    // as one holding two rectangles, is no match.
    if (path.elementCount() != 5 || !path.elementAt(0).isMoveTo()) return std::nullopt;
    QPointF p[5];
    for (int i = 0; i < 5; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (i > 0 && !e.isLineTo()) return std::nullopt;
        p[i] = QPointF(e.x, e.y);
    }
    // Neighbouring corners must share a coordinate exactly, so a slanted four-sided shape fails
    // here. The size is taken as a difference and may come out zero or negative; such a rectangle
    // still matches.
    if (p[1].y() != p[0].y() || p[2].x() != p[1].x() || p[3].y() != p[2].y() ||
        p[3].x() != p[0].x() || p[4] != p[0])
        return std::nullopt;
    return QRectF(p[0], QSizeF(p[1].x() - p[0].x(), p[2].y() - p[0].y()));
}

// Relative for large values and absolute for small ones: around 2000 two numbers may differ by
// 2e-6, below 1 by 1e-9. ellipseOf() needs this slack because it rebuilds the curves from a
// rectangle found by subtraction, which rounds.
bool nearlyEqual(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The ellipse whose path QPainterPath::addEllipse() gives: four curves from the right-hand end
// of its middle, the first ending at the bottom, the second at the left, the third at the top.
std::optional<QRectF> ellipseOf(const QPainterPath& path) {
    // One move and four curves of three elements each make 13. The curves end at elements 3, 6, 9
    // and 12, so element 0 gives the right edge, 3 the bottom, 6 the left and 9 the top.
    if (path.elementCount() != 13) return std::nullopt;
    const double left = path.elementAt(6).x;
    const double top = path.elementAt(9).y;
    const QRectF rect(left, top, path.elementAt(0).x - left, path.elementAt(3).y - top);
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height())) return std::nullopt;
    // The four points alone prove little, since other 13-element paths would also yield a
    // rectangle. Comparing every element with the path Qt builds for that rectangle is what tells
    // an ellipse from other curves.
    QPainterPath expected;
    expected.addEllipse(rect);
    if (expected.elementCount() != 13) return std::nullopt;
    for (int i = 0; i < 13; ++i) {
        const QPainterPath::Element a = path.elementAt(i);
        const QPainterPath::Element b = expected.elementAt(i);
        if (a.type != b.type || !nearlyEqual(a.x, b.x) || !nearlyEqual(a.y, b.y))
            return std::nullopt;
    }
    return rect;
}

}  // namespace

// The engine behind the recorder. It holds two sets of settings: the painter's current ones,
// filled by updateState(), and the last ones written to the drawing. prepare() compares the two
// before each shape, so settings that no shape uses leave no trace.
class PageRecorder::Engine : public QPaintEngine {
public:
    // Claiming all features has the painter pass things like transforms, opacity and clips on as
    // state, where prepare() can see and refuse them.
    Engine() : QPaintEngine(AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        // Only the settings flagged as changed are copied; the others keep the value from an
        // earlier call. The font is left out because drawTextItem() takes it from the text item.
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        if (flags & DirtyBrushOrigin) brushOrigin_ = state.brushOrigin();
        if (flags & DirtyBackground) background_ = state.backgroundBrush();
        if (flags & DirtyBackgroundMode) backgroundMode_ = state.backgroundMode();
        if (flags & DirtyTransform) transform_ = state.transform();
        if (flags & DirtyHints) {
            hints_ = int(state.renderHints());
            // Tells hints reported as zero from hints never reported; prepare() writes nothing for
            // the latter.
            hintsSet_ = true;
        }
        if (flags & DirtyCompositionMode) composition_ = state.compositionMode();
        if (flags & DirtyOpacity) opacity_ = state.opacity();
        // Removing a clip arrives as NoClip, while switching clipping off leaves the clip set and
        // arrives as DirtyClipEnabled. The two are tracked apart, and prepare() refuses only when
        // a clip is both set and enabled.
        if (flags & (DirtyClipPath | DirtyClipRegion))
            clipped_ = state.clipOperation() != Qt::NoClip;
        if (flags & DirtyClipEnabled) clipEnabled_ = state.isClipEnabled();
    }

    void drawRects(const QRect* rects, int count) override {
        // prepare() runs again for each rectangle because addRect() may have refused the one
        // before. While nothing is refused, the repeat writes no new settings, as they are the
        // same as in the first round.
        for (int i = 0; i < count && prepare(Uses::PenAndBrush); ++i) addRect(QRectF(rects[i]));
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count && prepare(Uses::PenAndBrush); ++i) addRect(rects[i]);
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count && prepare(Uses::Pen); ++i) addLine(QLineF(lines[i]));
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count && prepare(Uses::Pen); ++i) addLine(lines[i]);
    }
    void drawEllipse(const QRect& rect) override {
        if (prepare(Uses::PenAndBrush) && withinRect(rect)) drawing.addEllipse(rect);
    }
    void drawEllipse(const QRectF& rect) override {
        if (prepare(Uses::PenAndBrush) && withinRect(rect)) drawing.addEllipse(rect);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QString text = item.text();
        if (text.isEmpty()) return;
        // Checked before prepare(), so that a text which is empty or too long adds no settings to
        // the drawing.
        if (text.size() > kMaxTextChars) {
            refuse(QStringLiteral("it holds a text longer than %1 characters").arg(kMaxTextChars));
            return;
        }
        // Text needs the pen for its colour but no brush, so a gradient brush left in the painter
        // does not refuse it.
        if (!prepare(Uses::Pen) || !setFont(item.font())) return;
        if (!within(p.x()) || !within(p.y())) {
            refuseBeyondLimits();
            return;
        }
        drawing.addText(p, text);
    }

    // A painter that emulates a setting (an opaque background behind a pattern, say) hands
    // rectangles and ellipses over as the paths Qt makes of them: they are taken back as what
    // they were drawn as.
    void drawPath(const QPainterPath& path) override {
        if (const auto rect = rectangleOf(path)) {
            if (prepare(Uses::PenAndBrush)) addRect(*rect);
        } else if (const auto ellipse = ellipseOf(path)) {
            if (prepare(Uses::PenAndBrush) && withinRect(*ellipse)) drawing.addEllipse(*ellipse);
        } else {
            refuse(QStringLiteral("it holds a path"));
        }
    }
    // A line reaches here only from a painter that has made it a polyline itself.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count == 2 && mode == PolylineMode) {
            if (prepare(Uses::Pen)) addLine(QLineF(points[0], points[1]));
        } else {
            refuse(QStringLiteral("it holds a polygon or polyline"));
        }
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        if (count == 2 && mode == PolylineMode) {
            if (prepare(Uses::Pen)) addLine(QLineF(points[0], points[1]));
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
    enum class Uses { Pen, PenAndBrush };

    static bool within(double value) {
        return std::isfinite(value) && std::abs(value) <= kMaxCoordinate;
    }

    void refuse(const QString& why) {
        // Later reasons are dropped, so error() names the first obstacle met and not its
        // consequences.
        if (error.isEmpty()) error = why;
    }
    void refuseBeyondLimits() {
        refuse(QStringLiteral("it holds a drawing beyond the limits of the file"));
    }

    bool withinRect(const QRectF& r) {
        // Each of the four numbers is held to the limit on its own, not the far corner. NaN and
        // infinity fail as well, and negative sizes pass by their absolute value.
        if (within(r.x()) && within(r.y()) && within(r.width()) && within(r.height())) return true;
        refuseBeyondLimits();
        return false;
    }

    void addRect(const QRectF& r) {
        if (withinRect(r)) drawing.addRect(r);
    }

    void addLine(const QLineF& l) {
        if (within(l.x1()) && within(l.y1()) && within(l.x2()) && within(l.y2()))
            drawing.addLine(l);
        else
            refuseBeyondLimits();
    }

    // A setting op when the value differs from the one in force.
    template <class T>
    void setIfChanged(std::optional<T>& last, const T& value, void (PageDrawing::*set)(const T&)) {
        // An empty last means that nothing is known to be in force, so the first value is written
        // whatever it is. After that, ten rectangles drawn with one pen write that pen once.
        if (last && *last == value) return;
        last = value;
        (drawing.*set)(value);
    }

    std::optional<Brush> brushOf(const QBrush& brush, const char* what) {
        const Qt::BrushStyle style = brush.style();
        // The colour of an absent brush is dropped, so that two empty brushes with different
        // colours compare equal and cause no extra op.
        if (style == Qt::NoBrush) return Brush{};
        // Qt numbers the gradient and texture styles above DiagCrossPattern, the last of the plain
        // hatch patterns, so one comparison catches them.
        if (style > Qt::DiagCrossPattern) {
            refuse(
                QStringLiteral("it holds %1 with a gradient or texture").arg(QLatin1String(what)));
            return std::nullopt;
        }
        // A solid colour looks the same under a brush transform; a hatch does not, and Brush has
        // no place for the transform.
        if (style != Qt::SolidPattern && !brush.transform().isIdentity()) {
            refuse(
                QStringLiteral("it holds %1 with a transformed pattern").arg(QLatin1String(what)));
            return std::nullopt;
        }
        return Brush{brush.color().rgba64(), style};
    }

    std::optional<Pen> penOf(const QPen& pen) {
        // The other fields keep their defaults, so that invisible pens compare equal whatever
        // width or colour they carry.
        if (pen.style() == Qt::NoPen) {
            Pen none;
            none.style = Qt::NoPen;
            return none;
        }
        if (pen.brush().style() != Qt::SolidPattern) {
            refuse(QStringLiteral("it holds a pen with a pattern, gradient or texture"));
            return std::nullopt;
        }
        Pen op;
        op.color = pen.color().rgba64();
        op.style = pen.style();
        op.width = pen.widthF();
        op.cosmetic = pen.isCosmetic();
        op.cap = pen.capStyle();
        op.join = pen.joinStyle();
        op.miterLimit = pen.miterLimit();
        // The runs are copied only for a custom dash; for Qt's built-in patterns the style alone
        // determines them.
        if (op.style == Qt::CustomDashLine) {
            const QList<qreal> pattern = pen.dashPattern();
            op.dashPattern.assign(pattern.begin(), pattern.end());
        }
        op.dashOffset = pen.dashOffset();
        // A solid pen may have any width the limits allow and may scale with the page. A dashed or
        // dotted one must be cosmetic, that is, keep its width under the transform, and be no
        // wider than kMaxPatternedPenWidth.
        if (op.style != Qt::SolidLine && (!op.cosmetic || op.width > kMaxPatternedPenWidth)) {
            refuse(QStringLiteral("it holds a patterned pen that is wider than a pixel or scales"));
            return std::nullopt;
        }
        if (!withinLimits(op)) {
            refuseBeyondLimits();
            return std::nullopt;
        }
        return op;
    }

    bool setFont(const QFont& font) {
        // pixelSize() is -1 for a font sized in points. Its size in pixels would depend on the
        // resolution of the device that replays the page.
        if (font.pixelSize() <= 0) {
            refuse(QStringLiteral("it holds text in a font sized in points"));
            return false;
        }
        Font op;
        op.family = font.family();
        op.pixelSize = font.pixelSize();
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
        // resolve() fills what the rebuilt font leaves unset from the default font, so that both
        // sides are complete when compared. A font with letter spacing, for instance, differs here
        // and is refused. Underline, strike-out and overline were cleared from the copy, so they
        // do not count as a difference.
        if (toQFont(op).resolve(QFont()) != plain) {
            refuse(QStringLiteral("it holds text in a font with settings the file cannot keep (%1)")
                       .arg(font.toString()));
            return false;
        }
        if (!withinLimits(op)) {
            refuseBeyondLimits();
            return false;
        }
        setIfChanged(lastFont_, op, &PageDrawing::setFont);
        return true;
    }

    // The setting ops a drawing call needs, when they differ from those already written down.
    bool prepare(Uses uses) {
        if (!error.isEmpty()) return false;
        // The checks up to the next test of error read the painter's state alone and come before
        // anything is written, so a refused call adds no settings. When several apply, the first
        // in this order gives the reason.
        if (clipped_ && clipEnabled_) refuse(QStringLiteral("it holds a clipped drawing"));
        if (composition_ != QPainter::CompositionMode_SourceOver)
            refuse(QStringLiteral("it holds a drawing with a composition mode"));
        if (opacity_ != 1.0) refuse(QStringLiteral("it holds a translucent drawing"));
        if (hints_ & QPainter::Antialiasing)
            refuse(QStringLiteral("it holds an antialiased drawing"));
        // Qt orders transform types by complexity: none, translate, scale, rotate, shear, project.
        // Perspective is tested first because it would also pass the test for anything above a
        // scale.
        if (transform_.type() == QTransform::TxProject)
            refuse(QStringLiteral("it holds a drawing in perspective"));
        else if (transform_.type() > QTransform::TxScale)
            refuse(QStringLiteral("it holds a rotated or sheared drawing"));
        if (!error.isEmpty()) return false;

        // With rotation, shear and perspective ruled out, two scales and an offset describe the
        // whole transform.
        const Transform transform{transform_.m11(), transform_.m22(), transform_.dx(),
                                  transform_.dy()};
        if (!withinLimits(transform)) {
            refuseBeyondLimits();
            return false;
        }
        setIfChanged(lastTransform_, transform, &PageDrawing::setTransform);
        // Hints set at all are written down: they hold against whatever painter replays the page.
        if (hintsSet_ && lastHints_ != (hints_ & kRenderHintsMask)) {
            lastHints_ = hints_ & kRenderHintsMask;
            drawing.setHints(*lastHints_);
        }
        Background background;
        // The background brush matters only in opaque mode. In transparent mode the default
        // Background stands in, so an unused gradient there is not refused.
        if (backgroundMode_ == Qt::OpaqueMode) {
            const auto brush = brushOf(background_, "a background");
            if (!brush) return false;
            background = Background{Qt::OpaqueMode, *brush};
        }
        setIfChanged(lastBackground_, background, &PageDrawing::setBackground);
        const auto pen = penOf(pen_);
        if (!pen) return false;
        setIfChanged(lastPen_, *pen, &PageDrawing::setPen);
        if (uses == Uses::PenAndBrush) {
            const auto brush = brushOf(brush_, "a fill");
            if (!brush) return false;
            // The origin shifts only a hatch; a solid fill or no fill looks the same wherever it
            // starts.
            if (brush->style > Qt::SolidPattern && brushOrigin_ != QPointF(0, 0)) {
                refuse(QStringLiteral("it holds a pattern fill with a moved origin"));
                return false;
            }
            setIfChanged(lastBrush_, *brush, &PageDrawing::setBrush);
        }
        return error.isEmpty();
    }

    // The painter's settings as last reported. The defaults match those of a fresh painter, so a
    // setting that has not been reported yet does not cause a refusal.
    QPen pen_;
    QBrush brush_;
    QPointF brushOrigin_;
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
    // painter's own pen, brush, font and hints stand.
    std::optional<Transform> lastTransform_ = Transform{};
    std::optional<int> lastHints_;
    // Filled from the start, unlike the pen and brush, so a page drawn with a transparent
    // background and no transform writes neither setting.
    std::optional<Background> lastBackground_ = Background{};
    std::optional<Pen> lastPen_;
    std::optional<Brush> lastBrush_;
    std::optional<Font> lastFont_;
};

PageRecorder::PageRecorder(QSize sizePx, double dpi)
    : sizePx_(sizePx), dpi_(dpi), engine_(std::make_unique<Engine>()) {}

// Defined here because destroying engine_ needs the complete Engine, which the header only
// declares.
PageRecorder::~PageRecorder() = default;

QPaintEngine* PageRecorder::paintEngine() const { return engine_.get(); }

std::optional<PagePicture> PageRecorder::page() const {
    if (!engine_->error.isEmpty()) return std::nullopt;
    // The drawing is copied, so a page already handed out stays unchanged even if the recorder is
    // painted on again.
    return PagePicture{std::make_shared<const pagedrawing::PageDrawing>(engine_->drawing), sizePx_,
                       dpi_};
}

QString PageRecorder::error() const { return engine_->error; }

std::optional<PagePicture> PageRecorder::record(QSize sizePx, double dpi,
                                                const std::function<void(QPainter&)>& draw,
                                                QString* error) {
    PageRecorder recorder(sizePx, dpi);
    QPainter painter;
    if (!painter.begin(&recorder)) {
        if (error) *error = QStringLiteral("The page could not be recorded");
        return std::nullopt;
    }
    draw(painter);
    // The painter has to let go of the recorder before the page is read. On success *error is left
    // as it was.
    painter.end();
    auto page = recorder.page();
    if (!page && error) *error = recorder.error();
    return page;
}

int PageRecorder::metric(PaintDeviceMetric metric) const {
    const int dpi = qRound(dpi_);
    switch (metric) {
        case PdmWidth:
            return sizePx_.width();
        case PdmHeight:
            return sizePx_.height();
        case PdmWidthMM:
            // Uses the exact resolution, while the dpi metrics can report only a whole number. A
            // page 794 pixels wide at 96 dpi gives 794 * 25.4 / 96 = 210.08, so 210 mm.
            return qRound(sizePx_.width() * 25.4 / dpi_);
        case PdmHeightMM:
            return qRound(sizePx_.height() * 25.4 / dpi_);
        case PdmDpiX:
        case PdmPhysicalDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The ratio 1 again, as the fixed-point number Qt expects for this metric.
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
    }
}
