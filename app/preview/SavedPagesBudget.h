#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "report/PageDrawing.h"
#include "report/PrimitiveBounds.h"

// What one file of saved pages may hold, whoever wrote it, so that any file that is read loads
// within a second, draws any page at any zoom within 50 ms and takes at most 100 MiB (see
// bench/bench_savedpages.cpp). The program's own pages hold at most about 400 drawing steps,
// 500 characters of text in 60 different glyphs, 4 fonts and 5 pens, and cost at most 26
// (PrimitiveBounds.h) over any point.
namespace SavedPages {

// The whole file.
constexpr int kMaxPages = 500;
constexpr qint64 kMaxFileBytes = 16 << 20;
constexpr qint64 kMaxOps = 500000;
constexpr qint64 kMaxTextChars = 300000;
constexpr int kMaxFonts = 32;           // different fonts
constexpr qint64 kMaxSettings = 32768;  // pens, brushes, fonts, transforms, backgrounds

// Each page.
constexpr int kMaxPageOps = 2000;
constexpr int kMaxPageTextChars = 1000;
constexpr int kMaxPageSettings = 256;  // of each kind
// Each glyph a page draws is rasterised once per zoom: the characters in each font and scale.
constexpr int kMaxPageGlyphs = 256;
// Every primitive over a point of the page paints it again at every zoom.
constexpr int kMaxPageOverlap = 48;

// What a file holds beyond the budget, named for the user.
enum class Excess {
    Pages,
    Ops,
    TextChars,
    Fonts,
    Settings,
    PageOps,
    PageTextChars,
    PageSettings,
    PageGlyphs,
    PageOverlap,
};

// What is too large, as "too many ... (more than N)".
QString excessText(Excess excess);
// Whether the excess is one page's rather than the whole file's.
bool isPageExcess(Excess excess);

// What the pages read so far take of the file's budget. Each call counts more and tells the
// first excess it meets.
class Budget {
public:
    std::optional<Excess> addPage();
    std::optional<Excess> addOps(qint64 count);  // the ops of one page
    std::optional<Excess> addText(qint64 chars, qint64 pageChars);
    std::optional<Excess> addSettings(qint64 count);  // one table of one page
    std::optional<Excess> addFont(const pagedrawing::Font& font);
    // All of a finished drawing at once.
    std::optional<Excess> addDrawing(const pagedrawing::PageDrawing& drawing);

    // The fonts' metrics, asked for once in the whole file.
    pagedrawing::TextMetricsCache& metrics() { return metrics_; }

private:
    int pages_ = 0;
    qint64 ops_ = 0;
    qint64 chars_ = 0;
    qint64 settings_ = 0;
    std::vector<pagedrawing::Font> fonts_;  // the different ones
    pagedrawing::TextMetricsCache metrics_;
};

// The page-level limits a finished drawing of this size breaks, if any: its ops, text, tables,
// glyphs and overlap. Asks for the fonts' metrics.
std::optional<Excess> pageExcess(const pagedrawing::PageDrawing& drawing, QSize sizePx,
                                 pagedrawing::TextMetricsCache* metrics = nullptr);

}  // namespace SavedPages
