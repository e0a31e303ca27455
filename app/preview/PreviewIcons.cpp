/*
 * Paints the tool button pictures with QPainter on a 16 by 16 grid and hands them out as QIcons.
 * The first request draws the whole set into one cache, and later requests are answered from it.
 * Each icon is built from two pixmaps, with the shapes chosen by a switch over the enumerators.
 * The cache is emptied when the application object goes, so requests belong on the user-interface
 * thread during its life.
 */
#include "preview/PreviewIcons.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QThread>
#include <array>

namespace {

constexpr int kSize = 16;
// Load must stay the last enumerator and the values must run from 0 without gaps. The count comes
// from it, here 10 + 1 = 11, and the same values index the cache.
constexpr std::size_t kIconCount = static_cast<std::size_t>(PreviewIcon::Load) + 1;

// Callers pass half coordinates so that the one-unit pen covers whole pixels: an edge at 4.5 spans
// 4 to 5.
void page(QPainter& p, const QRectF& r) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
}

// The direction follows from the two x values: a tip at 4 with its base at 11 points left, a tip
// at 12 with its base at 5 points right.
void triangle(QPainter& p, double tipX, double baseX) {
    QPainterPath path;
    path.moveTo(tipX, 8);
    path.lineTo(baseX, 3.5);
    path.lineTo(baseX, 12.5);
    path.closeSubpath();
    p.fillPath(path, QColor(0, 0, 128));
}

// Shares the triangle's height span, 3.5 to 12.5. In FirstPage it covers 3 to 5 and so meets the
// tip at 5.
void bar(QPainter& p, double x) { p.fillRect(QRectF(x, 3.5, 2, 9), QColor(0, 0, 128)); }

void printer(QPainter& p) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));
    // Painted after the grey body, because this sheet overlaps it from 10.5 to 12.5 and would be
    // hidden there otherwise.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
}

void draw(QPainter& p, PreviewIcon which) {
    switch (which) {
        case PreviewIcon::ZoomFit:
            page(p, QRectF(4.5, 1.5, 7, 13));
            p.setPen(QPen(QColor(0, 0, 128), 1));
            p.drawRect(QRectF(2.5, 0.5, 11, 15));
            break;
        case PreviewIcon::Zoom100:
            page(p, QRectF(2.5, 1.5, 11, 13));
            p.setPen(Qt::black);
            p.setFont(QFont(QStringLiteral("Sans Serif"), 5));
            p.drawText(QRectF(2, 2, 12, 12), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        case PreviewIcon::ZoomToWidth:
            page(p, QRectF(0.5, 2.5, 15, 11));
            p.setPen(QPen(QColor(0, 0, 128), 1));
            p.drawLine(QPointF(3, 8), QPointF(13, 8));
            p.drawLine(QPointF(3, 8), QPointF(5, 6));
            p.drawLine(QPointF(3, 8), QPointF(5, 10));
            p.drawLine(QPointF(13, 8), QPointF(11, 6));
            p.drawLine(QPointF(13, 8), QPointF(11, 10));
            break;
        case PreviewIcon::FirstPage:
            bar(p, 3);
            triangle(p, 5, 12);
            break;
        case PreviewIcon::PreviousPage:
            triangle(p, 4, 11);
            break;
        case PreviewIcon::NextPage:
            triangle(p, 12, 5);
            break;
        case PreviewIcon::LastPage:
            triangle(p, 11, 4);
            bar(p, 11);
            break;
        case PreviewIcon::PrinterSetup:
            printer(p);
            p.fillRect(QRectF(11, 0, 5, 5), QColor(0, 128, 0));
            break;
        case PreviewIcon::Print:
            printer(p);
            break;
        case PreviewIcon::Save:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(0, 0, 128));
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.fillRect(QRectF(4, 2, 8, 5), Qt::white);
            p.fillRect(QRectF(5, 10, 6, 4), QColor(192, 192, 192));
            break;
        case PreviewIcon::Load:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(224, 192, 64));
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
            break;
    }
}

QIcon drawnIcon(PreviewIcon which) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        // The shapes keep their 16-unit coordinates at both sizes: at scale 2 a tip at height 8
        // lands at 16 of 32.
        p.scale(scale, scale);
        draw(p, which);
        // Ended by hand, since the painter's destructor would run only after addPixmap, while the
        // pixmap was still being painted on.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Drawn once per application: Qt caches an icon's scaled pixmaps by the pixmap, so icons drawn
// anew for every preview would fill its pixmap cache with copies of the same pictures.
struct IconCache {
    std::array<QIcon, kIconCount> icons;
    // Goes back to false when the cache is reset, so under a later application object the set
    // would be drawn and the clean-up registered again.
    bool drawn = false;
};

IconCache& iconCache() {
    static IconCache cache;
    return cache;
}

}  // namespace

QIcon previewIcon(PreviewIcon which) {
    // Pixmaps belong to the user-interface thread.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    IconCache& cache = iconCache();
    if (!cache.drawn) {
        for (std::size_t i = 0; i < kIconCount; ++i)
            cache.icons[i] = drawnIcon(static_cast<PreviewIcon>(i));
        cache.drawn = true;
        // Let go while the application still exists, never after it.
        qAddPostRoutine([] { iconCache() = IconCache(); });
    }
    return cache.icons[static_cast<std::size_t>(which)];
}
