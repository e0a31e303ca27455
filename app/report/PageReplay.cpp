/*
 * Paints a drawing by walking its ops once in order and leaving out primitives that fall outside
 * the visible device area. The bounds tracker takes each op first: a setting yields no box and is
 * only noted, while a primitive yields a box that decides whether it is drawn. Drawing brings the
 * painter up to the noted settings still due, then paints. Fonts are built on first use and kept
 * for one replay.
 */
#include "report/PageReplay.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <vector>

#include "report/OutlineText.h"
#include "report/PrimitiveBounds.h"

namespace pagedrawing {

namespace {

// The layout rectangle is one pixel square, so without TextDontClip nearly all of the text would
// be cut away.
constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextDontClip | Qt::TextForceLeftToRight;

// Applies settings to the painter only when a primitive that is drawn needs them, so that the
// settings of primitives left out cost nothing.
class Replayer {
public:
    Replayer(QPainter& painter, const PageDrawing& drawing, const QRectF& visible)
        : painter_(painter),
          drawing_(drawing),
          base_(painter.transform()),
          visible_(visible),
          fonts_(drawing.fonts.size()) {}

    void setting(const Op& op) {
        switch (op.kind) {
            case OpKind::Pen:
                pen_.want(op.ref);
                break;
            case OpKind::Brush:
                brush_.want(op.ref);
                break;
            case OpKind::Font:
                font_.want(op.ref);
                break;
            case OpKind::Transform:
                transform_.want(op.ref);
                break;
            case OpKind::Background:
                background_.want(op.ref);
                break;
            // The ref holds the hint flags themselves here, not a table row.
            case OpKind::Hints:
                hints_.want(op.ref);
                break;
            default:
                break;
        }
    }

    void draw(const Op& op) {
        applySettings(op.kind);
        switch (op.kind) {
            case OpKind::Rect: {
                QPainterPath path;
                path.addRect(QRectF(op.a, op.b, op.c, op.d));
                painter_.drawPath(path);
                break;
            }
            case OpKind::Ellipse: {
                QPainterPath path;
                path.addEllipse(QRectF(op.a, op.b, op.c, op.d));
                painter_.drawPath(path);
                break;
            }
            case OpKind::Line: {
                const QPointF ends[2] = {{op.a, op.b}, {op.c, op.d}};
                painter_.drawPolyline(ends, 2);
                break;
            }
            case OpKind::Text: {
                if (!font_.wanted) break;
                const ReplayFont& font = fontOf(*font_.wanted);
                // Layout starts at the rectangle's top: a baseline at 100 with an ascent of 12
                // gives a top of 88.
                const QPointF top(op.a, op.b - font.ascent);
                const QString text = drawing_.textOf(op).toString();
                if (OutlineText::applies(painter_, font.font.pixelSize()))
                    outlineText_.draw(painter_, top, font.font, text, visible_);
                else
                    painter_.drawText(QRectF(top, QSizeF(1, 1)), kTextFlags, text);
                break;
            }
            default:
                break;
        }
    }

private:
    // The row of a setting's table wanted for the next primitive, and the one the painter has.
    struct Setting {
        std::optional<quint32> wanted;
        std::optional<quint32> applied;
        void want(quint32 row) { wanted = row; }
        // With row 3 applied, noting 5 and then 3 again before anything is drawn leaves nothing
        // due.
        bool due() const { return wanted && wanted != applied; }
    };

    struct ReplayFont {
        QFont font;
        int ascent = 0;  // px, whole, as a picture lays text out from its top
    };

    const ReplayFont& fontOf(quint32 row) {
        // The vector gets its full size in the constructor and never grows, so a returned
        // reference stays valid while other fonts are built.
        std::optional<ReplayFont>& font = fonts_[row];
        if (!font) {
            QFont qfont = toQFont(drawing_.fonts[row]);
            // A character the font lacks shows as its missing-glyph box. Qt would look for it in
            // every other font, and for a script that no installed font has it loads them all,
            // for each font of the page, before the page shows.
            qfont.setStyleStrategy(
                QFont::StyleStrategy(qfont.styleStrategy() | QFont::NoFontMerging));
            font = ReplayFont{qfont, QFontMetrics(qfont).ascent()};
        }
        return *font;
    }

    void applySettings(OpKind kind) {
        if (transform_.due()) {
            // The op's transform acts first, then the painter's starting one. Each replaces the
            // last instead of adding to it: with a base scale of 2, a shift by 10 lands at 20, and
            // a later shift by 5 lands at 10.
            painter_.setTransform(toQTransform(drawing_.transforms[*transform_.wanted]) * base_);
            transform_.applied = transform_.wanted;
        }
        if (hints_.due()) {
            const int hints = int(*hints_.wanted);
            // setRenderHints changes only the flags it is given, so a second call has to switch
            // off the absent ones, or hints from an earlier op would stay on.
            painter_.setRenderHints(QPainter::RenderHints(hints), true);
            painter_.setRenderHints(QPainter::RenderHints(~hints & kRenderHintsMask), false);
            hints_.applied = hints_.wanted;
        }
        if (background_.due()) {
            const Background& background = drawing_.backgrounds[*background_.wanted];
            painter_.setBackgroundMode(background.mode);
            painter_.setBackground(toQBrush(background.brush));
            background_.applied = background_.wanted;
        }
        if (pen_.due()) {
            painter_.setPen(toQPen(drawing_.pens[*pen_.wanted]));
            pen_.applied = pen_.wanted;
        }
        // Lines and text do not use the brush, so a new one stays due until a rectangle or ellipse
        // is drawn.
        if ((kind == OpKind::Rect || kind == OpKind::Ellipse) && brush_.due()) {
            painter_.setBrush(toQBrush(drawing_.brushes[*brush_.wanted]));
            brush_.applied = brush_.wanted;
        }
        if (kind == OpKind::Text && font_.due()) {
            painter_.setFont(fontOf(*font_.wanted).font);
            font_.applied = font_.wanted;
        }
    }

    QPainter& painter_;
    const PageDrawing& drawing_;
    const QTransform base_;
    const QRectF visible_;  // device pixels
    Setting pen_, brush_, font_, transform_, background_, hints_;
    std::vector<std::optional<ReplayFont>> fonts_;
    OutlineText outlineText_;  // for this replay's large glyphs
};

// The device's pixels that may change: the clip's, or the whole device's.
QRectF visibleArea(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    QRectF area = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    // clipBoundingRect is in logical coordinates and has to be mapped before it can be cut with
    // the device's pixels.
    if (painter.hasClipping()) area &= painter.transform().mapRect(painter.clipBoundingRect());
    return area;
}

}  // namespace

void replay(QPainter& painter, const PageDrawing& drawing) {
    const QRectF visible = visibleArea(painter);
    if (visible.isEmpty()) return;
    painter.save();
    // Holds until a hints op is applied, so primitives before the first one are drawn without
    // antialiasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform base = painter.transform();
    Replayer replayer(painter, drawing, visible);
    PrimitiveBounds bounds(drawing);
    for (const Op& op : drawing.ops) {
        // Skipped primitives' settings must pass through here too, since later boxes depend on the
        // pen, font and transform seen so far.
        const auto box = bounds.step(op);
        if (!box) {
            replayer.setting(op);
            continue;
        }
        // p is added before the base transform and scales with it, while m is added after and
        // counts device pixels. At a base scale of 0.5, a p of 10 widens the box by 5 and an m of
        // 1 still by 1.
        const double p = box->pageMargin;
        const double m = box->deviceMargin;
        if (base.mapRect(box->page.adjusted(-p, -p, p, p))
                .adjusted(-m, -m, m, m)
                .intersects(visible))
            replayer.draw(op);
    }
    painter.restore();
}

}  // namespace pagedrawing
