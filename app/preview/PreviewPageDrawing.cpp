/*
 * Paints one preview page in layers: the paper, the replayed page picture, then the outline and
 * shadow, which stay visible over whatever the picture holds.
 */
#include "preview/PreviewPageDrawing.h"

#include <QPainter>

#include "report/PagePicture.h"
#include "report/PageReplay.h"

void drawPreviewPage(QPainter& painter, const PagePicture& page, QSize picture) {
    const int X = picture.width();
    const int Y = picture.height();
    // At 5 the white fill runs from pixel 1 to 5 - 4 = 1, a single pixel; anything smaller leaves
    // no paper.
    if (X < 5 || Y < 5) return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Corner points, right and bottom edges exclusive: (1, 1) to (X - 3, Y - 3).
    painter.fillRect(QRect(QPoint(1, 1), QPoint(X - 4, Y - 4)), Qt::white);

    if (page.drawing && page.sizePx.width() > 0 && page.sizePx.height() > 0) {
        painter.save();
        // Set before the scale, so it counts in preview pixels.
        painter.setClipRect(QRect(0, 0, X, Y), Qt::IntersectClip);
        painter.scale(double(X) / page.sizePx.width(), double(Y) / page.sizePx.height());
        pagedrawing::replay(painter, *page.drawing);
        painter.restore();
    }

    painter.setPen(QPen(Qt::black, 0));  // cosmetic: one pixel whatever the scale
    painter.setBrush(Qt::NoBrush);
    const QPoint corners[] = {{0, 0}, {0, Y - 3}, {X - 3, Y - 3}, {X - 3, 0}};
    painter.drawPolygon(corners, 4);
    // For a width of 100 this fills columns 98 and 99, just beyond the outline at 97.
    painter.fillRect(QRect(QPoint(X - 2, 2), QPoint(X - 1, Y - 1)), Qt::black);
    painter.fillRect(QRect(QPoint(2, Y - 2), QPoint(X - 1, Y - 1)), Qt::black);
    painter.restore();
}
