/*
 * Records what a page composition paints as a flat list of rectangles, lines and texts, then
 * counts that list or paints it again. The destination hands the composition a QPainter open on a
 * device whose paint engine draws nothing and appends one entry per shape to a vector the
 * destination owns. Each entry carries a full copy of the pen, brush, font and transform in force,
 * so it can be replayed without the painter that made it. Calls that are not one of the three
 * shapes are kept as Other: they are counted, but replay skips them.
 */
#pragma once

#include <QBrush>
#include <QFont>
#include <QLine>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPicture>
#include <QRect>
#include <QString>
#include <QTransform>
#include <vector>

#include "report/DeviceMapping.h"
#include "report/OutputPaper.h"
#include "report/PageDestination.h"

// The drawing calls a composition makes, written down by a device that draws nothing. Drawn
// again onto a fresh QPicture they record the same primitives with none of the composition
// around them: the baseline for page generation.
struct Primitive {
    enum class Kind { Rect, Line, Text, Other };
    Kind kind = Kind::Other;
    // Only the geometry that belongs to the kind is filled in; an Other entry keeps the empty
    // defaults and carries just the state fields.
    QRectF rect;
    QLineF line;
    QPointF position;  // text: the baseline's start
    QString text;
    QFont font;
    QPen pen;
    QBrush brush;
    // Geometry is stored as it was before this transform, so both are needed to place the shape.
    QTransform transform;
};

struct PrimitiveCounts {
    int rects = 0;
    int lines = 0;
    int texts = 0;
    int other = 0;
};

namespace primitive_capture {

// Holds a reference to the caller's vector, which must outlive the engine. QPainter reports state
// changes separately from shapes, so the engine remembers the latest state and stamps it on each
// entry.
class Engine : public QPaintEngine {
public:
    // AllFeatures claims support for everything, the transform included, so QPainter passes shapes
    // with their own coordinates instead of mapping or emulating them first.
    explicit Engine(std::vector<Primitive>& out) : QPaintEngine(AllFeatures), out_(out) {}

    // There is nothing to open, but returning false here would make QPainter::begin() fail.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // The flags name only what changed since the last update. Whatever is not flagged keeps its
    // remembered value, which is why the four members must persist between calls.
    void updateState(const QPaintEngineState& state) override {
        const QPaintEngine::DirtyFlags flags = state.state();
        if (flags & DirtyPen) pen_ = state.pen();
        if (flags & DirtyBrush) brush_ = state.brush();
        if (flags & DirtyFont) font_ = state.font();
        if (flags & DirtyTransform) transform_ = state.transform();
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) add(Primitive::Kind::Rect).rect = rects[i];
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) add(Primitive::Kind::Rect).rect = QRectF(rects[i]);
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) add(Primitive::Kind::Line).line = lines[i];
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i) add(Primitive::Kind::Line).line = QLineF(lines[i]);
    }
    // The font is not taken from the item; add() stores the one last reported through
    // updateState().
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        Primitive& text = add(Primitive::Kind::Text);
        text.position = p;
        text.text = item.text();
    }
    // A plain engine gets rectangles as closed paths and lines as two-point polylines; they
    // are taken back as what they were drawn as.
    void drawPath(const QPainterPath& path) override {
        if (isRectangle(path))
            add(Primitive::Kind::Rect).rect = path.boundingRect();
        else
            add(Primitive::Kind::Other);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count == 2 && mode == PolylineMode)
            add(Primitive::Kind::Line).line = QLineF(points[0], points[1]);
        else
            add(Primitive::Kind::Other);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        if (count == 2 && mode == PolylineMode)
            add(Primitive::Kind::Line).line = QLineF(points[0], points[1]);
        else
            add(Primitive::Kind::Other);
    }
    void drawEllipse(const QRectF&) override { add(Primitive::Kind::Other); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {
        add(Primitive::Kind::Other);
    }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        add(Primitive::Kind::Other);
    }

private:
    // True when every point is a corner of the path's bounding box and all points after the first
    // are joined by straight lines. A closed rectangle has five elements because the start is
    // repeated; four is the same outline without the repeat. For x 10 to 40 and y 20 to 25 the
    // points are (10,20), (40,20), (40,25), (10,25), (10,20), and each matches an edge in both x
    // and y. The comparison is exact, so a rotated or curved outline is rejected.
    static bool isRectangle(const QPainterPath& path) {
        const int n = path.elementCount();
        if (n != 5 && n != 4) return false;
        const QRectF box = path.boundingRect();
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (i > 0 && !e.isLineTo()) return false;
            if ((e.x != box.left() && e.x != box.right()) ||
                (e.y != box.top() && e.y != box.bottom()))
                return false;
        }
        return true;
    }

    // The returned reference lets the caller fill in the geometry. It is good only until the next
    // add(), since growing the vector can move its entries.
    Primitive& add(Primitive::Kind kind) {
        Primitive p;
        p.kind = kind;
        p.pen = pen_;
        p.brush = brush_;
        p.font = font_;
        p.transform = transform_;
        out_.push_back(std::move(p));
        return out_.back();
    }

    std::vector<Primitive>& out_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    QTransform transform_;
};

// A device that hands every call to the engine above.
class Device : public QPaintDevice {
public:
    Device(QSize size, int dpi, std::vector<Primitive>& out)
        : size_(size), dpi_(dpi), engine_(out) {}
    ~Device() override = default;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                // Pixels to millimetres through 25.4 mm per inch: 816 pixels at 96 per inch give
                // 215.9, reported as 216.
                return qRound(size_.width() * 25.4 / dpi_);
            case PdmHeightMM:
                return qRound(size_.height() * 25.4 / dpi_);
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return dpi_;
            case PdmDevicePixelRatioScaled:
                // Qt divides this value by the same scale to get the pixel ratio, so the device
                // reports a ratio of exactly 1.
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

private:
    QSize size_;
    int dpi_;
    // Mutable because paintEngine() is const yet must return a pointer through which the painter
    // changes the engine.
    mutable Engine engine_;
};

}  // namespace primitive_capture

// A composition destination that keeps the drawing calls instead of a picture: every page's
// calls in the order the composition makes them, in device units of the mapping.
class PrimitiveCaptureDestination : public PageDestination {
public:
    // The initialisers rely on the member order: the device size is computed from mapping_, and
    // the device's engine is bound to primitives_. The resolution is rounded because device
    // metrics are whole numbers.
    PrimitiveCaptureDestination(const OutputPaper& paper, double r)
        : mapping_(DeviceMapping::forPicture(r)),
          device_(QSize(mapping_.width(paper.width()), mapping_.height(paper.length())), qRound(r),
                  primitives_) {}

    bool beginDocument(QString*) override { return true; }
    DeviceMapping mapping() const override { return mapping_; }
    QPainter* newPage(QString* error) override {
        // An active QPainter cannot begin again, so the previous page is closed first. The list is
        // not cleared, so entries of successive pages follow one another with no mark between
        // them.
        if (painter_.isActive()) painter_.end();
        if (!painter_.begin(&device_)) {
            if (error) *error = QStringLiteral("The capture could not be started");
            return nullptr;
        }
        // The painter stays owned by the destination and is reused for each page; the caller must
        // not delete it.
        return &painter_;
    }
    bool endDocument(bool, QString*) override {
        if (painter_.isActive()) painter_.end();
        return true;
    }

    const std::vector<Primitive>& primitives() const { return primitives_; }

private:
    DeviceMapping mapping_;
    std::vector<Primitive> primitives_;
    primitive_capture::Device device_;
    // Declared last so that it is destroyed first, ending any open painting while the device still
    // exists.
    QPainter painter_;
};

// Each entry adds to exactly one counter, so the four sum to the length of the list. A nonzero
// other is the number of entries drawPrimitives() leaves out.
inline PrimitiveCounts countPrimitives(const std::vector<Primitive>& primitives) {
    PrimitiveCounts counts;
    for (const Primitive& p : primitives) {
        switch (p.kind) {
            case Primitive::Kind::Rect:
                ++counts.rects;
                break;
            case Primitive::Kind::Line:
                ++counts.lines;
                break;
            case Primitive::Kind::Text:
                ++counts.texts;
                break;
            case Primitive::Kind::Other:
                ++counts.other;
                break;
        }
    }
    return counts;
}

// The primitives drawn again as plain painter calls: filled rectangles, lines and strings at
// given baselines, each with the pen, brush and font it was recorded with.
inline void drawPrimitives(QPainter& painter, const std::vector<Primitive>& primitives) {
    // Starts as the identity, so the painter must arrive with no transform of its own. Afterwards
    // setTransform() replaces the matrix rather than combining it, and is called only when an
    // entry's transform differs from the previous one.
    QTransform current;
    for (const Primitive& p : primitives) {
        if (p.transform != current) {
            painter.setTransform(p.transform);
            current = p.transform;
        }
        switch (p.kind) {
            case Primitive::Kind::Rect:
                // Without an outline the fill needs no change to the painter's pen or brush.
                // Otherwise both are set, as drawRect() uses them together.
                if (p.pen.style() == Qt::NoPen) {
                    painter.fillRect(p.rect, p.brush);
                } else {
                    painter.setPen(p.pen);
                    painter.setBrush(p.brush);
                    painter.drawRect(p.rect);
                }
                break;
            case Primitive::Kind::Line:
                painter.setPen(p.pen);
                painter.drawLine(p.line);
                break;
            case Primitive::Kind::Text:
                painter.setPen(p.pen);
                painter.setFont(p.font);
                painter.drawText(p.position, p.text);
                break;
            case Primitive::Kind::Other:
                break;
        }
    }
}
