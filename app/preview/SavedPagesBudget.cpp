/*
 * Holds what saved pages contain against fixed limits. Budget keeps totals that run across all
 * pages of a file, while pageExcess judges one whole page by itself. Loading feeds the Budget
 * count by count as it reads; saving hands it whole drawings through addDrawing. A check returns
 * the limit that was passed, or nothing, and excessText puts that limit into words. Totals are not
 * rolled back after a refusal, so a Budget that has refused is not used further.
 */
#include "preview/SavedPagesBudget.h"

#include <algorithm>

#include "report/PrimitiveBounds.h"

namespace SavedPages {

namespace {

// The glyphs a drawing's texts ask for: each character in each font under each transform.
int distinctGlyphs(const pagedrawing::PageDrawing& drawing) {
    using pagedrawing::OpKind;
    std::vector<quint64> glyphs;
    quint64 font = 0;
    quint64 transform = 0;
    for (const pagedrawing::Op& op : drawing.ops) {
        if (op.kind == OpKind::Font) font = op.ref;
        if (op.kind == OpKind::Transform) transform = op.ref;
        if (op.kind != OpKind::Text) continue;
        const QStringView text = drawing.textOf(op);
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t code = text[i].unicode();
            // A surrogate pair is one character: D83D DE00 counts once, as U+1F600. A lone
            // surrogate counts as itself.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                code = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            // Font row from bit 48, transform row from bit 32, character below: font 2, transform
            // 1 and "A" give 0x0002000100000041. Rows must stay below 65536 for the parts not to
            // overlap.
            glyphs.push_back((font << 48) | (transform << 32) | code);
        }
    }
    std::sort(glyphs.begin(), glyphs.end());
    // std::unique drops only neighbours that are equal, hence the sort before it.
    return int(std::unique(glyphs.begin(), glyphs.end()) - glyphs.begin());
}

}  // namespace

QString excessText(Excess excess) {
    const auto tooMany = [](const char* what, qint64 limit) {
        return QStringLiteral("too many %1 (more than %2)").arg(QLatin1String(what)).arg(limit);
    };
    // With no default case, a compiler can warn when a new Excess has no text here.
    switch (excess) {
        case Excess::Pages:
            return tooMany("pages", kMaxPages);
        case Excess::Ops:
            return tooMany("drawing steps", kMaxOps);
        case Excess::TextChars:
            return tooMany("characters of text", kMaxTextChars);
        case Excess::Fonts:
            return tooMany("fonts", kMaxFonts);
        case Excess::Settings:
            return tooMany("drawing settings", kMaxSettings);
        case Excess::PageOps:
            return tooMany("drawing steps", kMaxPageOps);
        case Excess::PageTextChars:
            return tooMany("characters of text", kMaxPageTextChars);
        case Excess::PageSettings:
            return tooMany("drawing settings of one kind", kMaxPageSettings);
        case Excess::PageGlyphs:
            return tooMany("different characters", kMaxPageGlyphs);
        case Excess::PageOverlap:
            return tooMany("drawings over one another", kMaxPageOverlap);
    }
    return {};
}

// Relies on the order of the enumeration: the limits of a single page must stay together at its
// end, starting with PageOps.
bool isPageExcess(Excess excess) { return excess >= Excess::PageOps; }

std::optional<Excess> Budget::addPage() {
    if (++pages_ > kMaxPages) return Excess::Pages;
    return std::nullopt;
}

std::optional<Excess> Budget::addOps(qint64 count) {
    // The page's limit is tested before the count is added, so one huge count cannot distort the
    // total.
    if (count > kMaxPageOps) return Excess::PageOps;
    ops_ += count;
    if (ops_ > kMaxOps) return Excess::Ops;
    return std::nullopt;
}

// Only chars goes into the file's total; pageChars is the page's sum so far. Texts of 5 and 3
// units arrive as (5, 5) and (3, 8) and add 8, not 13.
std::optional<Excess> Budget::addText(qint64 chars, qint64 pageChars) {
    if (pageChars > kMaxPageTextChars) return Excess::PageTextChars;
    chars_ += chars;
    if (chars_ > kMaxTextChars) return Excess::TextChars;
    return std::nullopt;
}

// Called once for each table, so the page limit applies to one kind of setting and the total to
// all kinds together.
std::optional<Excess> Budget::addSettings(qint64 count) {
    if (count > kMaxPageSettings) return Excess::PageSettings;
    settings_ += count;
    if (settings_ > kMaxSettings) return Excess::Settings;
    return std::nullopt;
}

std::optional<Excess> Budget::addFont(const pagedrawing::Font& font) {
    // A font seen before costs nothing, even when the list is full.
    if (std::find(fonts_.begin(), fonts_.end(), font) != fonts_.end()) return std::nullopt;
    if (static_cast<int>(fonts_.size()) >= kMaxFonts) return Excess::Fonts;
    fonts_.push_back(font);
    return std::nullopt;
}

std::optional<Excess> Budget::addDrawing(const pagedrawing::PageDrawing& drawing) {
    // The first excess is kept, since each later step runs only while there is none.
    std::optional<Excess> excess = addOps(qint64(drawing.ops.size()));
    if (!excess) excess = addText(qint64(drawing.chars.size()), qint64(drawing.chars.size()));
    for (std::size_t rows : {drawing.pens.size(), drawing.brushes.size(), drawing.fonts.size(),
                             drawing.transforms.size(), drawing.backgrounds.size()})
        if (!excess) excess = addSettings(qint64(rows));
    for (const pagedrawing::Font& font : drawing.fonts)
        if (!excess) excess = addFont(font);
    return excess;
}

std::optional<Excess> pageExcess(const pagedrawing::PageDrawing& drawing, QSize sizePx,
                                 pagedrawing::TextMetricsCache* metrics) {
    // The plain counts come first, so that the sort in distinctGlyphs and the overlap work on a
    // bounded page.
    if (drawing.ops.size() > std::size_t(kMaxPageOps)) return Excess::PageOps;
    if (drawing.chars.size() > std::size_t(kMaxPageTextChars)) return Excess::PageTextChars;
    const std::size_t tables[] = {drawing.pens.size(), drawing.brushes.size(), drawing.fonts.size(),
                                  drawing.transforms.size(), drawing.backgrounds.size()};
    for (std::size_t rows : tables)
        if (rows > std::size_t(kMaxPageSettings)) return Excess::PageSettings;
    if (distinctGlyphs(drawing) > kMaxPageGlyphs) return Excess::PageGlyphs;
    if (pagedrawing::overlapCost(drawing, sizePx, metrics) > kMaxPageOverlap)
        return Excess::PageOverlap;
    return std::nullopt;
}

}  // namespace SavedPages
