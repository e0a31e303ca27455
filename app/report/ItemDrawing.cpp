#include "report/ItemDrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "report/DeviceFont.h"
#include "report/LabelFormatting.h"
#include "report/Measures.h"
#include "report/TQuickRep.h"

namespace {

// On and off runs of a styled line, in dot lengths; empty for a solid line.
std::vector<int> dashRuns(TPenStyle style) {
    switch (style) {
        case TPenStyle::psDot:
            return {1, 1};
        case TPenStyle::psDash:
            return {6, 2};
        case TPenStyle::psDashDot:
            return {6, 2, 1, 2};
        case TPenStyle::psDashDotDot:
            return {6, 2, 1, 2, 1, 2};
        case TPenStyle::psSolid:
        case TPenStyle::psClear:
        case TPenStyle::psInsideFrame:
            break;
    }
    return {};
}

// A shape's pen as it draws lines: its colour, its thickness (Pen.Width counts device pixels and
// is never scaled) and its style.
struct LinePen {
    QColor color;
    int thickness = 1;
    std::vector<int> runs;  // empty: solid
    int dotPx = 1;
    bool visible = true;

    LinePen(const TQRPen& pen, double dpi)
        : color(toQColor(pen.Color)),
          thickness(std::max(1, pen.Width)),
          runs(dashRuns(pen.Style)),
          dotPx(dotLengthPx(dpi)),
          visible(pen.Style != TPenStyle::psClear) {}

    // The pixels from..to-1 along a row (horizontal) or a column, drawn with a cosmetic pen: one
    // device pixel on any device and under any scale a page picture is replayed at, so that a
    // line never thins away in a reduced preview. A flat cap leaves out the pixel at `to`. A
    // styled pen's pattern is laid from the device's origin rather than from the line's start,
    // so that the dots of parallel lines line up; its gaps leave what lies beneath.
    void paint(QPainter& painter, bool horizontal, int from, int to, int across) const {
        if (!visible || to <= from) return;
        QPen pen(color, 1);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
        if (!runs.empty()) {
            QList<qreal> pattern;
            int period = 0;
            for (int run : runs) {
                pattern.append(run * dotPx);
                period += run * dotPx;
            }
            pen.setDashPattern(pattern);
            pen.setDashOffset(((from % period) + period) % period);
        }
        painter.setPen(pen);
        for (int k = 0; k < thickness; ++k) {
            if (horizontal)
                painter.drawLine(QPoint(from, across + k), QPoint(to, across + k));
            else
                painter.drawLine(QPoint(across + k, from), QPoint(across + k, to));
        }
    }
};

Qt::BrushStyle qtBrushStyle(TBrushStyle style) {
    switch (style) {
        case TBrushStyle::bsSolid:
            return Qt::SolidPattern;
        case TBrushStyle::bsClear:
            return Qt::NoBrush;
        case TBrushStyle::bsHorizontal:
            return Qt::HorPattern;
        case TBrushStyle::bsVertical:
            return Qt::VerPattern;
        case TBrushStyle::bsFDiagonal:
            return Qt::FDiagPattern;
        case TBrushStyle::bsBDiagonal:
            return Qt::BDiagPattern;
        case TBrushStyle::bsCross:
            return Qt::CrossPattern;
        case TBrushStyle::bsDiagCross:
            return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

void drawEllipse(QPainter& painter, const QRect& area, const TQRShape& shape) {
    const Qt::BrushStyle brush = qtBrushStyle(shape.Brush.Style);
    painter.setBrush(brush == Qt::NoBrush ? QBrush() : QBrush(toQColor(shape.Brush.Color), brush));
    if (shape.Pen.Style == TPenStyle::psClear) {
        painter.setPen(Qt::NoPen);
    } else {
        QPen pen(toQColor(shape.Pen.Color), std::max(1, shape.Pen.Width));
        pen.setCosmetic(true);
        pen.setStyle(shape.Pen.Style == TPenStyle::psSolid ||
                             shape.Pen.Style == TPenStyle::psInsideFrame
                         ? Qt::SolidLine
                         : Qt::DotLine);
        painter.setPen(pen);
    }
    painter.drawEllipse(area.adjusted(0, 0, -1, -1));
}

}  // namespace

int dotLengthPx(double dpi) { return std::max(1, measures::nearest(dpi / measures::kDesignDpi)); }

void drawShape(QPainter& painter, const DeviceMapping& mapping, const TQRShape& shape,
               double originX, double originY) {
    const double left = originX + shape.Size.Left;
    const double top = originY + shape.Size.Top;
    const double width = shape.Size.Width;
    const double height = shape.Size.Height;
    painter.setRenderHint(QPainter::Antialiasing, false);
    const LinePen horizontalPen(shape.Pen, mapping.dpiX);
    const LinePen verticalPen(shape.Pen, mapping.dpiY);

    const int x0 = mapping.x(left);
    const int x1 = mapping.x(left + width);
    const int y0 = mapping.y(top);
    const int y1 = mapping.y(top + height);

    switch (shape.Shape) {
        case TQRShapeType::qrsHorLine:
            horizontalPen.paint(painter, true, x0, x1, mapping.y(top + height / 2));
            return;
        case TQRShapeType::qrsVertLine:
            verticalPen.paint(painter, false, y0, y1, mapping.x(left + width / 2));
            return;
        case TQRShapeType::qrsTopAndBottom:
            if (y1 <= y0) return;
            horizontalPen.paint(painter, true, x0, x1, y0);
            horizontalPen.paint(painter, true, x0, x1, y1 - 1);
            return;
        case TQRShapeType::qrsRightAndLeft:
            if (x1 <= x0) return;
            verticalPen.paint(painter, false, y0, y1, x0);
            verticalPen.paint(painter, false, y0, y1, x1 - 1);
            return;
        case TQRShapeType::qrsCircle:
            if (x1 > x0 && y1 > y0) drawEllipse(painter, QRect(x0, y0, x1 - x0, y1 - y0), shape);
            return;
        case TQRShapeType::qrsRectangle:
            break;
    }

    if (x1 <= x0 || y1 <= y0) return;
    const QRect area(x0, y0, x1 - x0, y1 - y0);
    const Qt::BrushStyle brush = qtBrushStyle(shape.Brush.Style);
    if (brush != Qt::NoBrush) painter.fillRect(area, QBrush(toQColor(shape.Brush.Color), brush));
    // The ring lies on the area's outermost pixels: a one-pixel area is a single line, a
    // two-pixel one has no inside.
    const int t = horizontalPen.thickness;
    horizontalPen.paint(painter, true, x0, x1, y0);
    horizontalPen.paint(painter, true, x0, x1, std::max(y0, y1 - t));
    verticalPen.paint(painter, false, y0, y1, x0);
    verticalPen.paint(painter, false, y0, y1, std::max(x0, x1 - t));
}

void drawLabel(QPainter& painter, const DeviceMapping& mapping, TQRLabel& label,
               const TQRFont& font, double originX, double originY,
               std::optional<int> bandWidthPx) {
    formatLabel(label, font, bandWidthPx);

    const double left = originX + label.Size.Left;
    const double top = originY + label.Size.Top;
    const double width = label.Size.Width;
    const double height = label.Size.Height;

    if (!label.Transparent) {
        const int x0 = mapping.x(left);
        const int y0 = mapping.y(top);
        const int x1 = mapping.x(left + width);
        const int y1 = mapping.y(top + height);
        if (x1 > x0 && y1 > y0)
            painter.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), toQColor(label.Color));
    }

    painter.setFont(deviceFontAt(font, mapping.dpiY));
    painter.setPen(toQColor(font.Color));
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics = painter.fontMetrics();
    const double lineHeight = metrics.height() / mapping.factorY;  // tenths

    for (qsizetype k = 0; k < label.formattedLines.size(); ++k) {
        // A line whose cell ends more than a tenth below the box ends the label.
        if (top + static_cast<double>(k + 1) * lineHeight > top + height + 1) break;
        const QString& line = label.formattedLines[k];
        if (line.isEmpty()) continue;
        const int advance = metrics.horizontalAdvance(line);
        int x = mapping.x(left);
        switch (label.Alignment) {
            case TAlignment::taLeftJustify:
                break;
            case TAlignment::taCenter:
                x = mapping.x(left + width / 2) - advance / 2;
                break;
            case TAlignment::taRightJustify:
                x = mapping.x(left + width) - advance;
                break;
        }
        const int cellTop = mapping.y(top + static_cast<double>(k) * lineHeight);
        painter.drawText(QPoint(x, cellTop + metrics.ascent()), line);
    }
}

void drawItem(QPainter& painter, const DeviceMapping& mapping, const TQuickRep& report,
              TQRItem& item, double originX, double originY, std::optional<int> bandWidthPx) {
    if (auto* label = std::get_if<TQRLabel>(&item)) {
        if (label->Enabled)
            drawLabel(painter, mapping, *label, report.effectiveFont(*label), originX, originY,
                      bandWidthPx);
    } else if (auto* shape = std::get_if<TQRShape>(&item)) {
        if (shape->Enabled) drawShape(painter, mapping, *shape, originX, originY);
    }
}
