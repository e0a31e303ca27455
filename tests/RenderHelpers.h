#pragma once

#include <QImage>
#include <QPainter>
#include <QVector>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "ImagePageDestination.h"
#include "report/OutputPaper.h"
#include "report/PageReplay.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"
#include "report/TQuickRep.h"

// Rendering reports onto images and reading the pixels back.

inline OutputPaper formPaper(const TQuickRep& report) {
    return OutputPaper::of(report.Page.paperSize(), report.Page.orientation());
}

struct RenderedReport {
    CompositionResult result;
    std::vector<QImage> pages;
};

// Composes straight onto images: a page picture's mapping at dpi, or, with offsets, a
// printer's at dpi whose printable corner lies offsetX, offsetY tenths from the paper's.
inline RenderedReport renderReport(TQuickRep& report, double dpi, double offsetX = 0,
                                   double offsetY = 0) {
    const DeviceMapping mapping = (offsetX == 0 && offsetY == 0)
                                      ? DeviceMapping::forPicture(dpi)
                                      : DeviceMapping::forPrinter(dpi, dpi, offsetX, offsetY);
    ImagePageDestination destination(formPaper(report), mapping);
    RenderedReport rendered;
    rendered.result = composeReport(report, destination, formPaper(report));
    rendered.pages = std::move(destination.pages);
    return rendered;
}

// Composes into page pictures as the preview does, then plays each onto an image.
inline RenderedReport renderThroughPictures(TQuickRep& report, double r) {
    PicturePageDestination destination(formPaper(report), r);
    RenderedReport rendered;
    rendered.result = composeReport(report, destination, formPaper(report));
    for (PagePicture& page : destination.pages()) {
        QImage image(page.sizePx, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(qRound(r / 0.0254));
        image.setDotsPerMeterY(qRound(r / 0.0254));
        QPainter painter(&image);
        pagedrawing::replay(painter, *page.drawing);
        painter.end();
        rendered.pages.push_back(std::move(image));
    }
    return rendered;
}

inline bool isBlack(const QImage& image, int x, int y) {
    return image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) == 0x000000;
}
inline bool isWhite(const QImage& image, int x, int y) {
    return image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}
inline bool hasColor(const QImage& image, int x, int y, QColor color) {
    return image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) == (color.rgb() & 0xFFFFFF);
}

// from, from + 1, ..., to; with a gap from..to (inclusive) left out when given.
inline QVector<int> span(int from, int to, int gapFrom = 1, int gapTo = 0) {
    QVector<int> values;
    for (int v = from; v <= to; ++v)
        if (v < gapFrom || v > gapTo) values.append(v);
    return values;
}

// Rows from..to (inclusive) of a column that are black.
inline QVector<int> blackRows(const QImage& image, int x, int from, int to) {
    QVector<int> rows;
    for (int y = from; y <= to; ++y)
        if (isBlack(image, x, y)) rows.append(y);
    return rows;
}

// Columns from..to (inclusive) of a row that are black.
inline QVector<int> blackColumns(const QImage& image, int y, int from, int to) {
    QVector<int> columns;
    for (int x = from; x <= to; ++x)
        if (isBlack(image, x, y)) columns.append(x);
    return columns;
}

inline bool rowAllBlack(const QImage& image, int y, int from, int to) {
    for (int x = from; x <= to; ++x)
        if (!isBlack(image, x, y)) return false;
    return true;
}
inline bool columnAllBlack(const QImage& image, int x, int from, int to) {
    for (int y = from; y <= to; ++y)
        if (!isBlack(image, x, y)) return false;
    return true;
}
inline bool rowAllWhite(const QImage& image, int y, int from, int to) {
    for (int x = from; x <= to; ++x)
        if (!isWhite(image, x, y)) return false;
    return true;
}

// The smallest rectangle of an area holding every pixel that `wanted` picks; null when none.
template <typename Pick>
QRect pixelBounds(const QImage& image, const QRect& area, Pick wanted) {
    const QRect clipped = area.intersected(image.rect());
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (!wanted(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The smallest rectangle holding every pixel of the colour; null when there is none.
inline QRect colorBounds(const QImage& image, QColor color) {
    const QRgb wanted = color.rgb() & 0xFFFFFF;
    return pixelBounds(image, image.rect(), [&](int x, int y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        return (line[x] & 0xFFFFFF) == wanted;
    });
}

// Keeps, in every band, only the items with the given names (report-level items stay).
inline void keepOnlyItems(TQuickRep& report, const QStringList& names) {
    for (TQRBand& band : report.Bands)
        std::erase_if(band.Items,
                      [&](const TQRItem& item) { return !names.contains(itemName(item)); });
}
