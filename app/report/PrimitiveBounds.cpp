#include "report/PrimitiveBounds.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace pagedrawing {

namespace {

// Antialiased edges and Qt's own rounding reach this far past a shape.
constexpr double kEdgePx = 1;

}  // namespace

const TextMetrics& TextMetricsCache::of(const Font& font) {
    auto found = metrics_.find(font);
    if (found == metrics_.end()) {
        const QFontMetricsF metrics(toQFont(font));
        found = metrics_.insert(font, {metrics.maxWidth(), metrics.ascent(), metrics.descent(),
                                       double(font.pixelSize)});
    }
    return *found;
}

PrimitiveBounds::PrimitiveBounds(const PageDrawing& drawing, TextMetricsCache* cache)
    : drawing_(drawing) {
    TextMetricsCache own;
    TextMetricsCache& metrics = cache ? *cache : own;
    fontMetrics_.reserve(drawing.fonts.size());
    for (const Font& font : drawing.fonts) fontMetrics_.push_back(metrics.of(font));
}

std::optional<PaintBox> PrimitiveBounds::step(const Op& op) {
    QRectF box;
    double overhang = 0;
    double margin = kEdgePx;
    double penMargin = 0;
    int cost = 1;
    const auto widenForPen = [&](double factor) {
        if (!penSet_ || pen_ >= drawing_.pens.size()) {
            penMargin = 1;
            margin += penMargin;
            return;
        }
        const Pen& pen = drawing_.pens[pen_];
        if (pen.style == Qt::NoPen) return;
        if (pen.cosmetic) {
            penMargin = std::max(1.0, pen.width);
            margin += penMargin;
        } else {
            const double half = std::max(pen.width, 1.0) * factor;
            box.adjust(-half, -half, half, half);
        }
    };
    switch (op.kind) {
        case OpKind::Pen:
            pen_ = op.ref;
            penSet_ = true;
            return std::nullopt;
        case OpKind::Font:
            font_ = op.ref;
            fontSet_ = true;
            return std::nullopt;
        case OpKind::Transform:
            if (op.ref < drawing_.transforms.size()) transform_ = drawing_.transforms[op.ref];
            return std::nullopt;
        case OpKind::Brush:
            brush_ = op.ref;
            brushSet_ = true;
            return std::nullopt;
        case OpKind::Background:
        case OpKind::Hints:
            return std::nullopt;
        case OpKind::Rect:
        case OpKind::Ellipse:
            box = QRectF(op.a, op.b, op.c, op.d).normalized();
            if (op.kind == OpKind::Ellipse || (brushSet_ && brush_ < drawing_.brushes.size() &&
                                               drawing_.brushes[brush_].style > Qt::SolidPattern))
                cost = kPatternCost;
            // A miter join reaches half the width out along each side of a right angle.
            widenForPen(0.5);
            break;
        case OpKind::Line:
            box = QRectF(QPointF(op.a, op.b), QPointF(op.c, op.d)).normalized();
            // A square cap reaches half the width past the end, at any slant.
            widenForPen(M_SQRT1_2);
            break;
        case OpKind::Text: {
            const double most = kMaxFontPx;
            const TextMetrics metrics = fontSet_ && font_ < fontMetrics_.size()
                                            ? fontMetrics_[font_]
                                            : TextMetrics{2 * most, 2 * most, most, most};
            box = QRectF(op.a, op.b - metrics.up, op.length * metrics.advance,
                         metrics.up + metrics.down);
            overhang = metrics.em / 4;  // covers antialiased edges too
            margin = 0;
            cost = kTextCost;
            break;
        }
    }
    const QTransform transform = toQTransform(transform_);
    return PaintBox{transform.mapRect(box), overhang * std::abs(transform.m22()), margin, penMargin,
                    cost};
}

namespace {

// Max over a set of ranges of rows, each range raised or lowered by a cost at a time.
class RangeMax {
public:
    explicit RangeMax(int rows) : rows_(rows), top_(4 * std::size_t(rows), 0), add_(top_) {}
    void add(int from, int to, int cost) { add(1, 0, rows_, from, to, cost); }  // rows from..to-1
    int max() const { return top_[1]; }

private:
    void add(std::size_t node, int lo, int hi, int from, int to, int cost) {
        if (to <= lo || hi <= from) return;
        if (from <= lo && hi <= to) {
            add_[node] += cost;
        } else {
            const int mid = (lo + hi) / 2;
            add(2 * node, lo, mid, from, to, cost);
            add(2 * node + 1, mid, hi, from, to, cost);
        }
        top_[node] = add_[node] + (hi - lo > 1 ? std::max(top_[2 * node], top_[2 * node + 1]) : 0);
    }

    int rows_;
    std::vector<int> top_;
    std::vector<int> add_;
};

}  // namespace

int overlapCost(const PageDrawing& drawing, QSize sizePx, TextMetricsCache* cache) {
    // Each box, clipped to the page, as it starts and ends along x; the sweep keeps the cost
    // over every band of y between the boxes' edges.
    struct Edge {
        double x;
        int cost;  // negative where a box ends
        double top, bottom;
    };
    std::vector<Edge> edges;
    std::vector<double> ys;
    const QRectF page(QPointF(0, 0), QSizeF(sizePx));
    PrimitiveBounds bounds(drawing, cache);
    for (const Op& op : drawing.ops) {
        const auto box = bounds.step(op);
        if (!box) continue;
        // What a cosmetic pen paints counted at the page's own scale.
        const double m = box->penMargin;
        const QRectF r = box->page.adjusted(-m, -m, m, m) & page;
        if (r.isEmpty()) continue;
        edges.push_back({r.left(), box->cost, r.top(), r.bottom()});
        edges.push_back({r.right(), -box->cost, r.top(), r.bottom()});
        ys.push_back(r.top());
        ys.push_back(r.bottom());
    }
    if (edges.empty()) return 0;
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Boxes are half open: one that ends where another starts does not lie under it.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.x != b.x ? a.x < b.x : a.cost < b.cost;
    });
    const auto row = [&](double y) {
        return int(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin());
    };
    RangeMax bands(int(ys.size()) - 1);
    int most = 0;
    for (const Edge& e : edges) {
        bands.add(row(e.top), row(e.bottom), e.cost);
        most = std::max(most, bands.max());
    }
    return most;
}

}  // namespace pagedrawing
