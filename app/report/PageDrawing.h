#pragma once

#include <QFont>
#include <QHashFunctions>
#include <QLineF>
#include <QPainter>
#include <QRectF>
#include <QRgba64>
#include <QString>
#include <QStringView>
#include <vector>

// A page's drawing as the few primitives composition makes: rectangles, ellipses, lines and
// single-line texts, in the order drawn. The pens, fills, fonts, transforms and backgrounds
// they are drawn with sit in small tables; a setting op makes one of them current until the
// next op of its kind. This list is the page picture: composition records it, the preview and
// the printer replay it, saved pages write and read it.
namespace pagedrawing {

// What any single value may be. Whoever made a page, one beyond these is not kept.
constexpr int kMaxTextChars = 256;  // UTF-16 units of one text
constexpr int kMaxFamilyChars = 256;
constexpr int kMaxDashEntries = 32;
constexpr double kMaxCoordinate = 1e6;  // px, any position or extent; pages are at most 40000
constexpr double kMaxPenWidth = 10000;  // px, of a solid pen that scales with the page
// A cosmetic pen keeps its width however far a page is zoomed out, so it must stay thin. A pen
// that strokes in a pattern is cosmetic and one pixel wide: Qt strokes each dash of any other
// as a shape of its own, along the whole line before it clips, and tiny dashes come in millions.
constexpr double kMaxCosmeticPenWidth = 4;   // device px
constexpr double kMaxPatternedPenWidth = 1;  // device px
constexpr double kMaxDashRun = 10000;        // pen widths
constexpr double kMinDashRun = 1;            // pen widths
constexpr double kMaxMiterLimit = 1000;
// A transform only moves and scales, within these. Qt's glyph cache fails and crashes on text
// under a strongly uneven scale or a shear, which a page drawn for a preview must never meet.
constexpr double kMaxScale = 16;
constexpr double kMaxScaleRatio = 4;  // the larger of the two scales over the smaller
// Qt draws a character that no installed font has as a box, rasterised at the font's own size
// whatever the zoom: a square bitmap of that size, 400 MB at 10000 px. The program's pages hold
// text of at most a few dozen pixels.
constexpr int kMaxFontPx = 256;
// The render hints and font style strategies Qt 6.4 knows, but antialiasing: pages are drawn
// on whole pixels, and Qt antialiases the outline of a stroke far beyond what shows of it.
constexpr int kRenderHintsMask = QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform |
                                 QPainter::VerticalSubpixelPositioning |
                                 QPainter::LosslessImageRendering |
                                 QPainter::NonCosmeticBrushPatterns;
constexpr int kStyleStrategyMask =
    QFont::PreferDefault | QFont::PreferBitmap | QFont::PreferDevice | QFont::PreferOutline |
    QFont::ForceOutline | QFont::PreferMatch | QFont::PreferQuality | QFont::PreferAntialias |
    QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::PreferNoShaping | QFont::NoFontMerging;

struct Pen {
    QRgba64 color = QRgba64::fromRgba(0, 0, 0, 255);
    Qt::PenStyle style = Qt::SolidLine;
    double width = 1;
    bool cosmetic = false;
    Qt::PenCapStyle cap = Qt::SquareCap;
    Qt::PenJoinStyle join = Qt::BevelJoin;
    double miterLimit = 2;
    std::vector<double> dashPattern;  // a custom dash line's runs; empty for the other styles
    double dashOffset = 0;
    bool operator==(const Pen&) const = default;
};

// A plain colour or one of Qt's fixed patterns.
struct Brush {
    QRgba64 color = QRgba64::fromRgba(0, 0, 0, 255);
    Qt::BrushStyle style = Qt::NoBrush;
    bool operator==(const Brush&) const = default;
};

// Sized in pixels only, so that no device's resolution slips into a replayed size. Underline
// and strike-out are not here: the painter draws them as rectangles of their own.
struct Font {
    QString family;
    int pixelSize = 13;
    int weight = QFont::Normal;
    QFont::Style style = QFont::StyleNormal;
    QFont::HintingPreference hinting = QFont::PreferDefaultHinting;
    bool kerning = true;
    int styleStrategy = QFont::PreferDefault;
    bool operator==(const Font&) const = default;
};

inline size_t qHash(const Font& f, size_t seed = 0) {
    return qHashMulti(seed, f.family, f.pixelSize, f.weight, int(f.style), int(f.hinting),
                      f.kerning, f.styleStrategy);
}

// A scale and a translation.
struct Transform {
    double m11 = 1, m22 = 1, dx = 0, dy = 0;
    bool operator==(const Transform&) const = default;
};

struct Background {
    Qt::BGMode mode = Qt::TransparentMode;
    Brush brush{QRgba64::fromRgba(255, 255, 255, 255), Qt::SolidPattern};
    bool operator==(const Background&) const = default;
};

enum class OpKind : quint8 {
    Pen = 1,
    Brush,
    Font,
    Transform,
    Background,
    Hints,
    Rect,
    Ellipse,
    Line,
    Text,
};

// 24 bytes, so that a page of thousands of ops stays small.
struct Op {
    OpKind kind = OpKind::Rect;
    quint16 length = 0;  // text: its UTF-16 units
    // A setting: its row in the table of its kind. Hints: the hints. Text: its first unit in
    // the drawing's characters.
    quint32 ref = 0;
    // Rectangle and ellipse: x, y, width, height. Line: x1, y1, x2, y2. Text: the start of its
    // baseline (a, b).
    float a = 0, b = 0, c = 0, d = 0;
};

struct PageDrawing {
    std::vector<Op> ops;  // in the order drawn
    std::vector<Pen> pens;
    std::vector<Brush> brushes;
    std::vector<Font> fonts;
    std::vector<Transform> transforms;
    std::vector<Background> backgrounds;
    std::vector<char16_t> chars;  // every text's units, one text after another

    QStringView textOf(const Op& op) const { return QStringView(chars.data() + op.ref, op.length); }
    bool operator==(const PageDrawing& other) const;

    // Appending, as a recording does. A setting op names the row of its value, added to the
    // table when it is not there yet; nothing is checked against any limit.
    void setPen(const Pen& pen);
    void setBrush(const Brush& brush);
    void setFont(const Font& font);
    void setTransform(const Transform& transform);
    void setBackground(const Background& background);
    void setHints(int hints);
    void addRect(const QRectF& rect);
    void addEllipse(const QRectF& rect);
    void addLine(const QLineF& line);
    void addText(const QPointF& baseline, QStringView text);  // at most 65535 units
};

// Whether a value lies within the limits above (enumerations are the reader's to check,
// before they become enumerations).
bool withinLimits(const Pen& pen);
bool withinLimits(const Font& font);
bool withinLimits(const Transform& transform);
bool withinLimits(const Op& op);  // a primitive's numbers
bool hintsWithinLimits(quint32 hints);

QPen toQPen(const Pen& pen);
QBrush toQBrush(const Brush& brush);
QFont toQFont(const Font& font);
QTransform toQTransform(const Transform& transform);

}  // namespace pagedrawing
