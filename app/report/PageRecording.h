#pragma once

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QRgba64>
#include <QSize>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

// A page's drawing as the few primitives that composition makes: rectangles, lines, ellipses
// and text at a baseline, each after the painter state it was drawn with. A page picture is
// taken apart into these by replaying it onto a device that only writes them down, and drawn
// again into a fresh picture with an ordinary painter. Saved pages keep these, so that the bytes
// of a file never reach Qt's own picture player.
namespace pagerecording {

// What one page may hold; a saved page beyond these is refused, whoever wrote it.
constexpr int kMaxOps = 200000;
constexpr int kMaxTextChars = 4096;
constexpr int kMaxFamilyChars = 256;
constexpr int kMaxDashEntries = 32;
constexpr double kMaxCoordinate = 1e6;  // px, any position or extent; pages are at most 40000
constexpr double kMaxPenWidth = 10000;  // px
constexpr double kMaxDashRun = 10000;   // pen widths
constexpr double kMinDashRun = 1e-3;    // pen widths: a positive run, or Qt draws no pattern
constexpr double kMaxMiterLimit = 1000;
// A transform only moves and scales, within these. Qt's glyph cache fails and crashes on text
// under a strongly uneven scale or a shear, which a page drawn for a preview must never meet.
constexpr double kMaxScale = 16;
constexpr double kMaxScaleRatio = 4;  // the larger of the two scales over the smaller
constexpr int kMaxFontPx = 10000;
constexpr double kMaxFontPt = 10000;
// The render hints and font style strategies Qt 6.4 knows.
constexpr int kRenderHintsMask =
    QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform |
    QPainter::VerticalSubpixelPositioning | QPainter::LosslessImageRendering |
    QPainter::NonCosmeticBrushPatterns;
constexpr int kStyleStrategyMask =
    QFont::PreferDefault | QFont::PreferBitmap | QFont::PreferDevice | QFont::PreferOutline |
    QFont::ForceOutline | QFont::PreferMatch | QFont::PreferQuality | QFont::PreferAntialias |
    QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::PreferNoShaping | QFont::NoFontMerging;

struct PenOp {
    QRgba64 color = QRgba64::fromRgba(0, 0, 0, 255);
    Qt::PenStyle style = Qt::SolidLine;
    double width = 1;
    bool cosmetic = false;
    Qt::PenCapStyle cap = Qt::SquareCap;
    Qt::PenJoinStyle join = Qt::BevelJoin;
    double miterLimit = 2;
    std::vector<double> dashPattern;  // a custom dash line's runs; empty for the other styles
    double dashOffset = 0;
    bool operator==(const PenOp&) const = default;
};

// A plain colour or one of Qt's fixed patterns.
struct BrushOp {
    QRgba64 color = QRgba64::fromRgba(0, 0, 0, 255);
    Qt::BrushStyle style = Qt::NoBrush;
    bool operator==(const BrushOp&) const = default;
};

// Underline and strike-out are not here: the painter draws them as lines of their own.
struct FontOp {
    QString family;
    int pixelSize = -1;     // the size, when the font was sized in pixels
    double pointSize = -1;  // otherwise
    int weight = QFont::Normal;
    QFont::Style style = QFont::StyleNormal;
    QFont::HintingPreference hinting = QFont::PreferDefaultHinting;
    bool kerning = true;
    int styleStrategy = QFont::PreferDefault;
    bool operator==(const FontOp&) const = default;
};

// A translation and a scale (m12 and m21 are 0 within the limits).
struct TransformOp {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    bool operator==(const TransformOp&) const = default;
};

struct BackgroundOp {
    Qt::BGMode mode = Qt::TransparentMode;
    BrushOp brush{QRgba64::fromRgba(255, 255, 255, 255), Qt::SolidPattern};
    bool operator==(const BackgroundOp&) const = default;
};

struct RenderHintsOp {
    int hints = 0;
    bool operator==(const RenderHintsOp&) const = default;
};

// Drawn with the pen and the brush in force.
struct RectOp {
    QRectF rect;
};
struct EllipseOp {
    QRectF rect;
};
// Drawn with the pen in force.
struct LineOp {
    QLineF line;
};
// Drawn with the font and the pen's colour in force, from the start of its baseline.
struct TextOp {
    QPointF baseline;
    QString text;
};

using PageOp = std::variant<PenOp, BrushOp, FontOp, TransformOp, BackgroundOp, RenderHintsOp,
                            RectOp, EllipseOp, LineOp, TextOp>;

struct PageDrawing {
    std::vector<PageOp> ops;  // in the order drawn; a state op holds until the next of its kind
};

// Whether an op's numbers and texts lie within the limits above (enumerations are the reader's
// to check, before they become enumerations).
bool withinLimits(const PageOp& op);

// The primitives of a page picture; nothing, with a message naming what is in the way, when it
// holds a drawing or a painter setting these primitives cannot express or the limits exceed.
std::optional<PageDrawing> record(const QPicture& picture, QSize sizePx, QString* error);

// The primitives drawn again as a page picture of this size; nothing if it cannot be painted.
std::optional<QPicture> toPicture(const PageDrawing& drawing, QSize sizePx);

}  // namespace pagerecording
