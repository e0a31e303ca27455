#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "preview/SavedPageDrawing.h"
#include "preview/SavedPages.h"
#include "report/PageDrawing.h"
#include "report/PagePicture.h"
#include "report/PrimitiveBounds.h"

// Saved-pages files at the edge of the budget, and the files that froze the old reader, built
// in the current format. All pages are US Letter at 96 per inch.
namespace budget_files {

using namespace pagedrawing;

constexpr int kPageW = 816;
constexpr int kPageH = 1056;

inline Pen solidPen(QRgb rgb = qRgb(0, 0, 0), double width = 1, bool cosmetic = true) {
    Pen pen;
    pen.color = QRgba64::fromArgb32(rgb | 0xFF000000u);
    pen.width = width;
    pen.cosmetic = cosmetic;
    pen.cap = Qt::FlatCap;
    return pen;
}

inline Font font(const QString& family, int px) {
    Font f;
    f.family = family;
    f.pixelSize = px;
    f.hinting = QFont::PreferFullHinting;
    f.kerning = false;
    return f;
}

inline PagePicture pageOf(PageDrawing drawing) {
    return PagePicture{std::make_shared<const PageDrawing>(std::move(drawing)),
                       QSize(kPageW, kPageH), 96};
}

// A body of these pages in the file's format, whatever the budget says of them.
inline QByteArray rawFile(const std::vector<PageDrawing>& pages) {
    QByteArray body;
    BigEndianWriter out(body);
    out.put(quint32(pages.size()));
    for (const PageDrawing& page : pages) {
        out.put(qint32(kPageW));
        out.put(qint32(kPageH));
        out.put(96.0);
        savedpagedrawing::write(out, page);
    }
    return SavedPages::fileOf(body);
}

// ---- the files of the old reader's table, as this format would hold them ----

// One page of one-character texts under a font whose family name is 256 characters long; with
// distinct CJK characters when cjk.
inline PageDrawing oneCharacterTexts(bool cjk) {
    PageDrawing d;
    d.setPen(solidPen());
    d.setFont(font(QString(256, QLatin1Char('F')), 13));
    for (int i = 0; i < 199998; ++i) {
        const QChar c = cjk ? QChar(char16_t(0x4E00 + i % 20000)) : QLatin1Char('x');
        d.addText(QPointF(10 + (i % 700), 20 + (i / 700) % 1000), QStringView(&c, 1));
    }
    return d;
}

// One page of 20,000 texts, each in a font of its own family.
inline PageDrawing distinctFamilies() {
    PageDrawing d;
    d.setPen(solidPen());
    for (int i = 0; i < 20000; ++i) {
        d.fonts.push_back(font(QStringLiteral("Family %1").arg(i), 13));
        Op op;
        op.kind = OpKind::Font;
        op.ref = quint32(i);
        d.ops.push_back(op);
        d.addText(QPointF(10 + i % 700, 20 + (i / 700) * 20), u"a");
    }
    return d;
}

struct TableFile {
    const char* what;
    QByteArray bytes;
};

inline std::vector<TableFile> tableFiles() {
    const PageDrawing latin = oneCharacterTexts(false);
    return {
        {"one page, 199,998 one-character texts, 256-character family", rawFile({latin})},
        {"the same with distinct CJK characters", rawFile({oneCharacterTexts(true)})},
        {"ten such pages", rawFile(std::vector<PageDrawing>(10, latin))},
        {"20,000 distinct font family names", rawFile({distinctFamilies()})},
    };
}

// ---- pages at the budget ----

// Tries count primitives made by next() and keeps each that leaves the page within its limits.
inline void fill(PageDrawing& d, int count, const std::function<void(PageDrawing&, int)>& next) {
    TextMetricsCache metrics;
    for (int i = 0; i < count; ++i) {
        PageDrawing tried = d;
        next(tried, i);
        if (!SavedPages::pageExcess(tried, QSize(kPageW, kPageH), &metrics)) d = std::move(tried);
    }
}

}  // namespace budget_files
