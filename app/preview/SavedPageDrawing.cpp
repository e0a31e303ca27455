#include "preview/SavedPageDrawing.h"

#include <array>

namespace savedpagedrawing {

using namespace pagerecording;

namespace {

enum Kind : quint8 {
    kPen = 1,
    kBrush,
    kFont,
    kTransform,
    kBackground,
    kHints,
    kRect,
    kEllipse,
    kLine,
    kText,
};

// Enumerations are written as their position in these lists.
constexpr std::array kCaps{Qt::FlatCap, Qt::SquareCap, Qt::RoundCap};
constexpr std::array kJoins{Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin, Qt::SvgMiterJoin};
constexpr std::array kFontStyles{QFont::StyleNormal, QFont::StyleItalic, QFont::StyleOblique};
constexpr std::array kHintings{QFont::PreferDefaultHinting, QFont::PreferNoHinting,
                               QFont::PreferVerticalHinting, QFont::PreferFullHinting};

template <class Enum, std::size_t N>
quint8 indexOf(const std::array<Enum, N>& values, Enum value) {
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value) return static_cast<quint8>(i);
    return 0;
}

void writeColor(QDataStream& out, QRgba64 c) {
    out << c.red() << c.green() << c.blue() << c.alpha();
}

void writeString(QDataStream& out, const QString& s) {
    out << static_cast<quint32>(s.size());
    for (QChar c : s) out << c.unicode();
}

class OpWriter {
public:
    explicit OpWriter(QDataStream& out) : out_(out) {}

    void operator()(const PenOp& op) {
        out_ << quint8(kPen);
        writeColor(out_, op.color);
        out_ << quint8(op.style) << op.width << quint8(op.cosmetic) << indexOf(kCaps, op.cap)
             << indexOf(kJoins, op.join) << op.miterLimit << op.dashOffset
             << quint8(op.dashPattern.size());
        for (double run : op.dashPattern) out_ << run;
    }
    void operator()(const BrushOp& op) {
        out_ << quint8(kBrush);
        writeBrush(op);
    }
    void operator()(const FontOp& op) {
        out_ << quint8(kFont);
        writeString(out_, op.family);
        out_ << qint32(op.pixelSize) << op.pointSize << quint16(op.weight)
             << indexOf(kFontStyles, op.style) << indexOf(kHintings, op.hinting)
             << quint8(op.kerning) << quint16(op.styleStrategy);
    }
    void operator()(const TransformOp& op) {
        out_ << quint8(kTransform) << op.m11 << op.m12 << op.m21 << op.m22 << op.dx << op.dy;
    }
    void operator()(const BackgroundOp& op) {
        out_ << quint8(kBackground) << quint8(op.mode);
        writeBrush(op.brush);
    }
    void operator()(const RenderHintsOp& op) { out_ << quint8(kHints) << quint8(op.hints); }
    void operator()(const RectOp& op) { writeRect(kRect, op.rect); }
    void operator()(const EllipseOp& op) { writeRect(kEllipse, op.rect); }
    void operator()(const LineOp& op) {
        out_ << quint8(kLine) << op.line.x1() << op.line.y1() << op.line.x2() << op.line.y2();
    }
    void operator()(const TextOp& op) {
        out_ << quint8(kText) << op.baseline.x() << op.baseline.y();
        writeString(out_, op.text);
    }

private:
    void writeBrush(const BrushOp& op) {
        writeColor(out_, op.color);
        out_ << quint8(op.style);
    }
    void writeRect(Kind kind, const QRectF& r) {
        out_ << quint8(kind) << r.x() << r.y() << r.width() << r.height();
    }

    QDataStream& out_;
};

// Reads fields of one drawing; any failure sticks, and every later read gives nothing.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : in_(bytes) {
        in_.setByteOrder(QDataStream::BigEndian);
        in_.setFloatingPointPrecision(QDataStream::DoublePrecision);
        in_.setVersion(QDataStream::Qt_6_4);
    }

    bool ok() const { return ok_ && in_.status() == QDataStream::Ok; }
    bool atEnd() const { return in_.atEnd(); }
    qint64 left() const { return in_.device()->bytesAvailable(); }
    void fail() { ok_ = false; }

    template <class T>
    T number() {
        T value{};
        if (ok()) in_ >> value;
        return value;
    }

    bool flag() {
        const quint8 value = number<quint8>();
        if (value > 1) fail();
        return value == 1;
    }

    // The enumeration value at a position in a list.
    template <class Enum, std::size_t N>
    Enum oneOf(const std::array<Enum, N>& values) {
        const quint8 index = number<quint8>();
        if (index >= N) {
            fail();
            return values[0];
        }
        return values[index];
    }

    // An enumeration whose values run from 0 to last.
    template <class Enum>
    Enum upTo(Enum last) {
        const quint8 value = number<quint8>();
        if (value > static_cast<int>(last)) {
            fail();
            return Enum(0);
        }
        return Enum(value);
    }

    QRgba64 color() {
        const quint16 r = number<quint16>();
        const quint16 g = number<quint16>();
        const quint16 b = number<quint16>();
        const quint16 a = number<quint16>();
        return QRgba64::fromRgba64(r, g, b, a);
    }

    // The length is checked against the limit and against the bytes left before anything is
    // allocated for the text.
    QString string(int maxChars) {
        const quint32 length = number<quint32>();
        if (!ok() || length > static_cast<quint32>(maxChars) || qint64(length) * 2 > left()) {
            fail();
            return {};
        }
        QString s(static_cast<qsizetype>(length), Qt::Uninitialized);
        for (quint32 i = 0; i < length; ++i) s[i] = QChar(number<quint16>());
        return ok() ? s : QString();
    }

    QRectF rect() {
        const double x = number<double>();
        const double y = number<double>();
        const double w = number<double>();
        const double h = number<double>();
        return QRectF(x, y, w, h);
    }

    BrushOp brush() {
        BrushOp op;
        op.color = color();
        op.style = upTo(Qt::DiagCrossPattern);
        return op;
    }

private:
    QDataStream in_;
    bool ok_ = true;
};

std::optional<PageOp> readOp(Reader& in) {
    switch (in.number<quint8>()) {
        case kPen: {
            PenOp op;
            op.color = in.color();
            op.style = in.upTo(Qt::CustomDashLine);
            op.width = in.number<double>();
            op.cosmetic = in.flag();
            op.cap = in.oneOf(kCaps);
            op.join = in.oneOf(kJoins);
            op.miterLimit = in.number<double>();
            op.dashOffset = in.number<double>();
            const quint8 runs = in.number<quint8>();
            if (runs > kMaxDashEntries || qint64(runs) * 8 > in.left()) return std::nullopt;
            for (quint8 i = 0; i < runs; ++i) op.dashPattern.push_back(in.number<double>());
            return op;
        }
        case kBrush:
            return in.brush();
        case kFont: {
            FontOp op;
            op.family = in.string(kMaxFamilyChars);
            op.pixelSize = in.number<qint32>();
            op.pointSize = in.number<double>();
            op.weight = in.number<quint16>();
            op.style = in.oneOf(kFontStyles);
            op.hinting = in.oneOf(kHintings);
            op.kerning = in.flag();
            op.styleStrategy = in.number<quint16>();
            return op;
        }
        case kTransform: {
            TransformOp op;
            for (double* v : {&op.m11, &op.m12, &op.m21, &op.m22, &op.dx, &op.dy})
                *v = in.number<double>();
            return op;
        }
        case kBackground: {
            BackgroundOp op;
            op.mode = in.upTo(Qt::OpaqueMode);
            op.brush = in.brush();
            return op;
        }
        case kHints:
            return RenderHintsOp{in.number<quint8>()};
        case kRect:
            return RectOp{in.rect()};
        case kEllipse:
            return EllipseOp{in.rect()};
        case kLine: {
            const double x1 = in.number<double>();
            const double y1 = in.number<double>();
            const double x2 = in.number<double>();
            const double y2 = in.number<double>();
            return LineOp{QLineF(x1, y1, x2, y2)};
        }
        case kText: {
            const double x = in.number<double>();
            const double y = in.number<double>();
            return TextOp{QPointF(x, y), in.string(kMaxTextChars)};
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

void write(QDataStream& out, const PageDrawing& drawing) {
    out << static_cast<quint32>(drawing.ops.size());
    OpWriter writer(out);
    for (const PageOp& op : drawing.ops) std::visit(writer, op);
}

std::optional<PageDrawing> read(const QByteArray& bytes) {
    Reader in(bytes);
    const quint32 count = in.number<quint32>();
    // Every op takes at least two bytes.
    if (!in.ok() || count > static_cast<quint32>(kMaxOps) || qint64(count) * 2 > in.left())
        return std::nullopt;
    PageDrawing drawing;
    for (quint32 i = 0; i < count; ++i) {
        auto op = readOp(in);
        if (!op || !in.ok() || !withinLimits(*op)) return std::nullopt;
        drawing.ops.push_back(std::move(*op));
    }
    if (!in.atEnd()) return std::nullopt;
    return drawing;
}

}  // namespace savedpagedrawing
