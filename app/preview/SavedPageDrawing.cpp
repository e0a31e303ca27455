/*
 * Turns one page's drawing into big-endian bytes and back. Writing puts the op count first, then
 * five tables of settings, then the ops, which name their settings by row number in those tables.
 * Reading follows the same order through one PageReader per page, which holds a count against a
 * limit and the bytes left before it takes what is counted. When it stops, excess_ tells a passed
 * limit from damaged bytes. Nothing in the bytes names a field, so the put functions and the
 * reader's functions must change together.
 */
#include "preview/SavedPageDrawing.h"

#include <array>

#include "report/PrimitiveBounds.h"

namespace savedpagedrawing {

using namespace pagedrawing;

namespace {

// Enumerations are written as their position in these lists.
constexpr std::array kCaps{Qt::FlatCap, Qt::SquareCap, Qt::RoundCap};
// The order is part of the format: a join stored as 2 comes back as Qt::RoundJoin, so moving an
// entry changes what existing files mean.
constexpr std::array kJoins{Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin, Qt::SvgMiterJoin};
constexpr std::array kFontStyles{QFont::StyleNormal, QFont::StyleItalic, QFont::StyleOblique};
constexpr std::array kHintings{QFont::PreferDefaultHinting, QFont::PreferNoHinting,
                               QFont::PreferVerticalHinting, QFont::PreferFullHinting};

// The fewest bytes an entry of each table, and an op, can take.
constexpr qsizetype kPenBytes = 37;
// Eight bytes of colour and one of style.
constexpr qsizetype kBrushBytes = 9;
// A font with an empty family: 2 for the length, then 2 + 2 + 1 + 1 + 1 + 2 for the other fields.
constexpr qsizetype kFontBytes = 11;
constexpr qsizetype kTransformBytes = 32;
constexpr qsizetype kBackgroundBytes = 10;
// A hints op is the shortest, a kind byte and one byte of value; an op that picks a setting takes
// 3.
constexpr qsizetype kOpBytes = 2;

// A value that the list lacks is written as 0 and so comes back as the list's first entry.
template <class Enum, std::size_t N>
quint8 indexOf(const std::array<Enum, N>& values, Enum value) {
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value) return static_cast<quint8>(i);
    return 0;
}

void putColor(BigEndianWriter& out, QRgba64 c) {
    out.put(c.red());
    out.put(c.green());
    out.put(c.blue());
    out.put(c.alpha());
}

void putBrush(BigEndianWriter& out, const Brush& brush) {
    putColor(out, brush.color);
    out.put(quint8(brush.style));
}

// The length goes out in 16 bits, so units must hold at most 65535.
void putUnits(BigEndianWriter& out, QStringView units) {
    out.put(quint16(units.size()));
    for (QChar c : units) out.put(c.unicode());
}

// The dash count closes the fixed 37 bytes; a pen with two dash runs takes 37 + 2 * 8 = 53.
void putPen(BigEndianWriter& out, const Pen& pen) {
    putColor(out, pen.color);
    out.put(quint8(pen.style));
    out.put(pen.width);
    out.put(quint8(pen.cosmetic));
    out.put(indexOf(kCaps, pen.cap));
    out.put(indexOf(kJoins, pen.join));
    out.put(pen.miterLimit);
    out.put(pen.dashOffset);
    out.put(quint8(pen.dashPattern.size()));
    for (double run : pen.dashPattern) out.put(run);
}

void putFont(BigEndianWriter& out, const Font& font) {
    putUnits(out, font.family);
    out.put(quint16(font.pixelSize));
    out.put(quint16(font.weight));
    out.put(indexOf(kFontStyles, font.style));
    out.put(indexOf(kHintings, font.hinting));
    out.put(quint8(font.kerning));
    out.put(quint16(font.styleStrategy));
}

void putTransform(BigEndianWriter& out, const Transform& t) {
    for (double v : {t.m11, t.m22, t.dx, t.dy}) out.put(v);
}

void putBackground(BigEndianWriter& out, const Background& background) {
    out.put(quint8(background.mode));
    putBrush(out, background.brush);
}

template <class T, class Put>
void putTable(BigEndianWriter& out, const std::vector<T>& table, Put put) {
    out.put(quint16(table.size()));
    for (const T& entry : table) put(out, entry);
}

// The op of a setting carries only a row, so the tables must come from the same drawing. A text op
// holds a position and a length, and textOf fetches its units from the characters that all texts
// of the drawing share.
void putOp(BigEndianWriter& out, const Op& op, const PageDrawing& drawing) {
    out.put(quint8(op.kind));
    switch (op.kind) {
        case OpKind::Hints:
            out.put(quint8(op.ref));
            break;
        case OpKind::Rect:
        case OpKind::Ellipse:
        case OpKind::Line:
            for (float v : {op.a, op.b, op.c, op.d}) out.put(v);
            break;
        case OpKind::Text:
            out.put(op.a);
            out.put(op.b);
            putUnits(out, drawing.textOf(op));
            break;
        default:  // a setting: its row
            out.put(quint16(op.ref));
            break;
    }
}

// One page's drawing as the reader takes it apart. The first refusal ends the reading.
class PageReader {
public:
    // Both references must outlive the reader. The budget is shared with the file's other pages,
    // so its totals run on from page to page.
    PageReader(BigEndianReader& in, SavedPages::Budget& budget) : in_(in), budget_(budget) {}

    std::variant<PageDrawing, Refusal> read(QSize sizePx) {
        const quint32 count = in_.get<quint32>();
        if (!in_.ok()) return Refusal{};
        if (const auto excess = budget_.addOps(count)) return Refusal{excess};
        // A count of 1000 ops needs at least 2000 bytes left, so a count that the data cannot back
        // is refused before the reserve below allocates for it.
        if (qint64(count) * kOpBytes > in_.left()) return Refusal{};
        // The tables come in the order in which write puts them, and the first that fails stops
        // the chain.
        if (!readTable(drawing_.pens, kPenBytes, [this] { return pen(); }) ||
            !readTable(drawing_.brushes, kBrushBytes, [this] { return brush(); }) || !readFonts() ||
            !readTable(drawing_.transforms, kTransformBytes, [this] { return transform(); }) ||
            !readTable(drawing_.backgrounds, kBackgroundBytes, [this] { return background(); }))
            return Refusal{excess_};
        drawing_.ops.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            if (!readOp()) return Refusal{excess_};
        // Counted once the page is whole: both need its every op.
        if (const auto excess = SavedPages::pageExcess(drawing_, sizePx, &budget_.metrics()))
            return Refusal{excess};
        // The move is spelled out because drawing_ is a member and would otherwise be copied. It
        // leaves drawing_ emptied, so a PageReader serves for one read.
        return std::move(drawing_);
    }

private:
    // Returns false so that a caller can refuse and return in one statement. Without an argument
    // it clears excess_, which makes the refusal count as damage.
    bool refuse(std::optional<SavedPages::Excess> excess = std::nullopt) {
        excess_ = excess;
        return false;
    }

    template <class Enum, std::size_t N>
    Enum oneOf(const std::array<Enum, N>& values) {
        const quint8 index = in_.get<quint8>();
        if (index >= N) {
            in_.fail();
            return values[0];
        }
        return values[index];
    }

    // An enumeration whose values run from 0 to last.
    template <class Enum>
    Enum upTo(Enum last) {
        const quint8 value = in_.get<quint8>();
        // The raw byte is compared before the cast, so a number beyond last does not become an
        // enumeration value.
        if (value > static_cast<int>(last)) {
            in_.fail();
            return Enum(0);
        }
        return Enum(value);
    }

    // Accepts just the two bytes that a bool is written as; a 2 is damage, not true.
    bool flag() {
        const quint8 value = in_.get<quint8>();
        if (value > 1) in_.fail();
        return value == 1;
    }

    QRgba64 color() {
        // Taken one by one into variables because C++ does not fix the order in which a call's
        // arguments are evaluated; four reads inside the call could swap the channels.
        const quint16 r = in_.get<quint16>();
        const quint16 g = in_.get<quint16>();
        const quint16 b = in_.get<quint16>();
        const quint16 a = in_.get<quint16>();
        return QRgba64::fromRgba64(r, g, b, a);
    }

    // The length is checked against the limit and the bytes left before anything is taken.
    QByteArrayView units(int maxUnits) {
        const quint16 length = in_.get<quint16>();
        if (length > maxUnits) in_.fail();
        // The view owns no bytes, so callers convert or copy the units while the file's data is
        // still there.
        return in_.take(qsizetype(length) * 2);
    }

    // Each unit is put together from its two bytes, so the result is the same on a host of either
    // byte order.
    static QString stringOf(QByteArrayView bytes) {
        QString s(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i)
            s[i] = QChar(qFromBigEndian<quint16>(bytes.constData() + 2 * i));
        return s;
    }

    // Shared by the brush table and the backgrounds. It does not report failure itself; both
    // callers test ok() afterwards.
    Brush brushFields() {
        Brush brush;
        brush.color = color();
        brush.style = upTo(Qt::DiagCrossPattern);
        return brush;
    }

    std::optional<Pen> pen() {
        Pen pen;
        pen.color = color();
        pen.style = upTo(Qt::CustomDashLine);
        pen.width = in_.get<double>();
        pen.cosmetic = flag();
        pen.cap = oneOf(kCaps);
        pen.join = oneOf(kJoins);
        pen.miterLimit = in_.get<double>();
        pen.dashOffset = in_.get<double>();
        const quint8 runs = in_.get<quint8>();
        // The runs are the only part of variable length, and kPenBytes does not cover them: 4 runs
        // need another 32 bytes, checked before the first is read.
        if (!in_.ok() || runs > kMaxDashEntries || qint64(runs) * 8 > in_.left())
            return std::nullopt;
        for (quint8 i = 0; i < runs; ++i) pen.dashPattern.push_back(in_.get<double>());
        // Any eight bytes form a double, infinities and NaN included, so the values are checked
        // apart from the reading.
        if (!in_.ok() || !withinLimits(pen)) return std::nullopt;
        return pen;
    }

    std::optional<Brush> brush() {
        const Brush brush = brushFields();
        if (!in_.ok()) return std::nullopt;
        return brush;
    }

    std::optional<Font> font() {
        Font font;
        font.family = stringOf(units(kMaxFamilyChars));
        font.pixelSize = in_.get<quint16>();
        font.weight = in_.get<quint16>();
        font.style = oneOf(kFontStyles);
        font.hinting = oneOf(kHintings);
        font.kerning = flag();
        font.styleStrategy = in_.get<quint16>();
        if (!in_.ok() || !withinLimits(font)) return std::nullopt;
        return font;
    }

    std::optional<Transform> transform() {
        Transform t;
        // Fills t through pointers to its fields, in the order in which putTransform writes them.
        for (double* v : {&t.m11, &t.m22, &t.dx, &t.dy}) *v = in_.get<double>();
        if (!in_.ok() || !withinLimits(t)) return std::nullopt;
        return t;
    }

    std::optional<Background> background() {
        Background background;
        background.mode = upTo(Qt::OpaqueMode);
        background.brush = brushFields();
        if (!in_.ok()) return std::nullopt;
        return background;
    }

    // A table of rows; more than maxRows of them is the excess tooMany.
    template <class T, class Entry>
    bool readTable(std::vector<T>& table, qsizetype entryBytes, Entry entry,
                   int maxRows = SavedPages::kMaxPageSettings,
                   SavedPages::Excess tooMany = SavedPages::Excess::PageSettings) {
        const quint16 rows = in_.get<quint16>();
        if (!in_.ok()) return refuse();
        if (rows > maxRows) return refuse(tooMany);
        if (const auto excess = budget_.addSettings(rows)) return refuse(excess);
        // For example, 100 pens need at least 3700 bytes. This comes before the reserve, so the
        // allocation stays in proportion to the data.
        if (qint64(rows) * entryBytes > in_.left()) return refuse();
        table.reserve(rows);
        for (quint16 i = 0; i < rows; ++i) {
            auto value = entry();
            // Hands excess_ back in, since a bare refuse() would clear it. The entry of readFonts
            // sets it when the file's fonts run out; for other tables it is still empty here,
            // which means damage.
            if (!value) return refuse(excess_);
            table.push_back(std::move(*value));
        }
        return true;
    }

    // A page's fonts count against the file's different fonts as they are read.
    bool readFonts() {
        const auto entry = [this]() -> std::optional<Font> {
            // The this-> is needed because the local variable hides the member function of the
            // same name, even in its own initializer.
            auto font = this->font();
            if (!font) return std::nullopt;
            // An assignment, not a comparison: it keeps the reason for readTable and leaves
            // excess_ empty when the font fits.
            if ((excess_ = budget_.addFont(*font))) return std::nullopt;
            return font;
        };
        return readTable(drawing_.fonts, kFontBytes, entry, SavedPages::kMaxFonts,
                         SavedPages::Excess::Fonts);
    }

    // Refuses a row outside its table: with 3 pens, rows 0 to 2 pass, and with an empty table none
    // does. The tables are therefore complete before the first op is read. The flag set here is
    // what shape and text test later.
    bool setting(OpKind kind, std::size_t rows, bool& set) {
        const quint16 row = in_.get<quint16>();
        if (!in_.ok() || row >= rows) return refuse();
        set = true;
        Op op;
        op.kind = kind;
        op.ref = row;
        drawing_.ops.push_back(op);
        return true;
    }

    bool shape(OpKind kind) {
        Op op;
        op.kind = kind;
        op.a = in_.get<float>();
        op.b = in_.get<float>();
        op.c = in_.get<float>();
        op.d = in_.get<float>();
        // A line passes without a brush; a rectangle or ellipse before the page's first brush op
        // counts as damage.
        if (!in_.ok() || !penSet_ || (kind != OpKind::Line && !brushSet_) || !withinLimits(op))
            return refuse();
        drawing_.ops.push_back(op);
        return true;
    }

    bool text() {
        Op op;
        op.kind = OpKind::Text;
        op.a = in_.get<float>();
        op.b = in_.get<float>();
        const QByteArrayView bytes = units(kMaxTextChars);
        op.length = quint16(bytes.size() / 2);
        // The text starts where the page's characters end so far: after texts of 5 and 3 units,
        // ref is 8.
        op.ref = quint32(drawing_.chars.size());
        if (!in_.ok() || !penSet_ || !fontSet_ || !withinLimits(op)) return refuse();
        // The second argument is the page's total with this text: ref 8 and 4 units make 12. It is
        // charged before the loop copies anything.
        if (const auto excess = budget_.addText(op.length, qint64(op.ref) + op.length))
            return refuse(excess);
        for (qsizetype i = 0; i < op.length; ++i)
            drawing_.chars.push_back(qFromBigEndian<quint16>(bytes.constData() + 2 * i));
        drawing_.ops.push_back(op);
        return true;
    }

    bool readOp() {
        // A primitive needs no transform or background before it, so the flag for these two goes
        // nowhere.
        bool unused = false;
        // Switches on the raw byte, so an unknown kind reaches default. A read past the end needs
        // no test here, since each case tests ok() before it adds an op.
        switch (in_.get<quint8>()) {
            case quint8(OpKind::Pen):
                return setting(OpKind::Pen, drawing_.pens.size(), penSet_);
            case quint8(OpKind::Brush):
                return setting(OpKind::Brush, drawing_.brushes.size(), brushSet_);
            case quint8(OpKind::Font):
                return setting(OpKind::Font, drawing_.fonts.size(), fontSet_);
            case quint8(OpKind::Transform):
                return setting(OpKind::Transform, drawing_.transforms.size(), unused);
            case quint8(OpKind::Background):
                return setting(OpKind::Background, drawing_.backgrounds.size(), unused);
            case quint8(OpKind::Hints): {
                Op op;
                op.kind = OpKind::Hints;
                // For hints, ref holds the value itself and not a row.
                op.ref = in_.get<quint8>();
                if (!in_.ok() || !hintsWithinLimits(op.ref)) return refuse();
                drawing_.ops.push_back(op);
                return true;
            }
            case quint8(OpKind::Rect):
                return shape(OpKind::Rect);
            case quint8(OpKind::Ellipse):
                return shape(OpKind::Ellipse);
            case quint8(OpKind::Line):
                return shape(OpKind::Line);
            case quint8(OpKind::Text):
                return text();
            default:
                return refuse();
        }
    }

    BigEndianReader& in_;
    SavedPages::Budget& budget_;
    PageDrawing drawing_;
    // The limit that ended the reading; empty when the bytes themselves were wrong.
    std::optional<SavedPages::Excess> excess_;
    bool penSet_ = false;
    bool brushSet_ = false;
    bool fontSet_ = false;
};

}  // namespace

// Narrows the counts without checking them, so encode holds the drawing against the limits before
// it calls this.
void write(BigEndianWriter& out, const PageDrawing& drawing) {
    out.put(quint32(drawing.ops.size()));
    putTable(out, drawing.pens, putPen);
    putTable(out, drawing.brushes, putBrush);
    putTable(out, drawing.fonts, putFont);
    putTable(out, drawing.transforms, putTransform);
    putTable(out, drawing.backgrounds, putBackground);
    for (const Op& op : drawing.ops) putOp(out, op, drawing);
}

// A new PageReader for each page starts with no pen, brush or font chosen, so a page cannot lean
// on the settings of the one before it.
std::variant<PageDrawing, Refusal> read(BigEndianReader& in, QSize sizePx,
                                        SavedPages::Budget& budget) {
    return PageReader(in, budget).read(sizePx);
}

}  // namespace savedpagedrawing
