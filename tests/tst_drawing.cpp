/*
 * Checks how labels and shapes are measured, placed and painted, down to single pixels, at picture
 * and printer resolutions. The measuring tests call the line splitting, box fitting and font
 * functions directly and compare numbers. The drawing tests fill an image with one odd background
 * colour, paint on it through a device mapping for the same dpi, and read the pixels back as
 * black, white or untouched. Boxes are stated in design pixels, 96 to the inch, and converted to
 * tenths of a millimetre, 254 to the inch, before they are drawn. The last tests paint two items
 * in turn, since the later one must cover the earlier.
 */
#include <QFontInfo>
#include <QPainter>
#include <QtTest>
#include <functional>
#include <thread>

#include "PinnedFonts.h"
#include "RenderHelpers.h"
#include "report/DeviceFont.h"
#include "report/ItemDrawing.h"
#include "report/LabelFormatting.h"
#include "report/Measures.h"
#include "report/TextMeasure.h"

// QFETCH and addColumn carry these types in a QVariant, which needs the declarations. They have to
// stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(TAlignment)
Q_DECLARE_METATYPE(TQRShapeType)
Q_DECLARE_METATYPE(TQRDesignBounds)

namespace {

// Its red, green and blue all differ, so it can't be mistaken for black, white or a grey between
// them.
constexpr QRgb kUntouched = 0xFF804020;  // what no drawing paints

// 96 design pixels make 254 tenths, so 15 pixels give 39.6875.
double tenths(double px) { return measures::pxToTenths(px); }

QImage canvas(int width, int height, double dpi) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kUntouched);
    // Qt stores the resolution as whole dots per metre: 96 dpi becomes 96 / 0.0254 = 3779.5,
    // rounded to 3780. Exact pixel positions therefore come from the dpi handed to DeviceMapping,
    // not from reading this value back.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

void paint(QImage& image, const std::function<void(QPainter&)>& draw) {
    QPainter painter(&image);
    // Edges of shapes must be fully painted or not painted at all, or exact comparison would fail
    // on blended pixels. This hint doesn't govern text, whose glyph edges may still be grey.
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(painter);
    // The painter has to be finished before the caller reads the pixels.
    painter.end();
}

bool untouched(const QImage& image, int x, int y) {
    // QImage::pixel returns an alpha byte as well. The mask leaves it out, so only the colour
    // decides.
    return (image.pixel(x, y) & 0xFFFFFF) == (kUntouched & 0xFFFFFF);
}

TQRFont courier(int points = 10, TFontStyles style = 0) {
    TQRFont font;
    font.Name = QStringLiteral("Courier New");
    font.Style = style;
    font.Charset = ANSI_CHARSET;
    font.setSize(points);
    return font;
}

TQRShape shapeOf(TQRShapeType type, double left, double top, double width, double height,
                 TPenStyle style = TPenStyle::psSolid) {
    TQRShape shape;
    shape.Shape = type;
    // The order here is height, left, top, width, unlike Bounds, which runs left, top, width,
    // height. Swapping two of these doubles would still compile.
    shape.Size = {height, left, top, width};
    shape.Pen.Style = style;
    return shape;
}

// A label whose box is given in design pixels, as the layouts hold it.
TQRLabel labelOf(const QString& caption, int left, int top, int width, int height,
                 TAlignment alignment = TAlignment::taLeftJustify, bool autoSize = true) {
    TQRLabel label;
    label.Caption = caption;
    label.Alignment = alignment;
    label.AutoSize = autoSize;
    label.Bounds = {left, top, width, height};
    // Size holds the same box as Bounds, but in tenths and in its own field order. A test that
    // changes one of them by hand must change the other too.
    label.Size = {tenths(height), tenths(left), tenths(top), tenths(width)};
    return label;
}

// The area holding every pixel that is not untouched.
QRect touchedBounds(const QImage& image) {
    // A default QRect is null, and uniting it with a rectangle gives that rectangle. With no
    // touched pixel the result stays empty, which callers can test with isEmpty.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!untouched(image, x, y)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The area holding every pixel that is neither white nor untouched: the text's ink.
QRect inkBounds(const QImage& image, const QRect& within) {
    // Counting everything but white and background includes the grey edges of glyphs, so the
    // bounds cover the whole letter and not just its black core. The result is empty when there is
    // no ink. The area passed in must lie inside the image.
    QRect bounds;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (!untouched(image, x, y) && !isWhite(image, x, y)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot ending in _data
// first to supply the rows for its namesake. The class has no fields: each test builds its own
// labels, shapes and image, so none depends on another having run.
class tst_drawing : public QObject {
    Q_OBJECT

private slots:
    // Widths such as 8 pixels per character and the cell height of 15 hold only for particular
    // fonts, so this check comes before all tests. If initTestCase fails or skips, Qt Test runs
    // none of the others.
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    void captionLines_data();
    void captionLines();
    void fitLabelBox_data();
    void fitLabelBox();
    void formattingFitsTheBoxToTheText();
    void formattingCentresOnTheBand();
    void measuringFromWorkerThreads();
    void emHeights_data();
    void emHeights();

    void shapePixels_data();
    void shapePixels();
    void circleStaysInItsBox();
    void dottedLines_data();
    void dottedLines();
    void dotsOfParallelLinesLineUp();

    void labelFillAndText_data();
    void labelFillAndText();
    void labelAnchors_data();
    void labelAnchors();
    void transparentLabelPaintsNoBox();
    void lineFitTest_data();
    void lineFitTest();
    void textIsNotClipped();
    void labelInterruptsALineDrawnBefore();
    void rectangleHidesTextDrawnBefore();
    void laterRectangleCoversSharedRows();
};

// Only a carriage return starts a new line; a line feed vanishes and joins its neighbours. That is
// why CR LF makes one cut and not two. Empty lines are kept, so an empty caption still gives one
// line.
void tst_drawing::captionLines_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << "Prontu..:" << QStringList{"Prontu..:"};
    QTest::newRow("carriage return cuts") << "ab\rcd" << QStringList{"ab", "cd"};
    QTest::newRow("line feed is dropped") << "ab\ncd" << QStringList{"abcd"};
    QTest::newRow("CR LF is one cut") << "ab\r\ncd" << QStringList{"ab", "cd"};
    QTest::newRow("empty caption is one empty line") << "" << QStringList{""};
    QTest::newRow("leading empty line") << "\rH" << QStringList{"", "H"};
}

void tst_drawing::captionLines() {
    QFETCH(QString, caption);
    QFETCH(QStringList, lines);
    QCOMPARE(::labelLines(caption), lines);
}

// Each row gives a stored box, the text's width and the box expected after fitting. The cell
// height is fixed at 15 by the test, so 16 is the least height a fitted box can have.
void tst_drawing::fitLabelBox_data() {
    QTest::addColumn<TQRDesignBounds>("box");
    QTest::addColumn<TAlignment>("alignment");
    QTest::addColumn<bool>("alignToBand");
    QTest::addColumn<int>("bandWidth");  // -1: not in a band
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<TQRDesignBounds>("fitted");
    const auto L = TAlignment::taLeftJustify, C = TAlignment::taCenter,
               R = TAlignment::taRightJustify;
    // The width becomes the text's, here 73, and the extra 23 pixels all go to the right.
    QTest::newRow("left keeps its left") << TQRDesignBounds{10, 5, 50, 17} << L << false << 740
                                         << 73 << TQRDesignBounds{10, 5, 73, 17};
    QTest::newRow("centre grows by half each side") << TQRDesignBounds{100, 5, 50, 17} << C << false
                                                    << 740 << 60 << TQRDesignBounds{95, 5, 60, 17};
    // The left moves by (50 - 55) / 2 = -2.5, cut to -2, which gives 98. Rounding down instead
    // would give 97.
    QTest::newRow("centre growth truncates toward zero")
        << TQRDesignBounds{100, 5, 50, 17} << C << false << 740 << 55
        << TQRDesignBounds{98, 5, 55, 17};
    // Here the move is (55 - 50) / 2 = 2.5, cut to 2, so the left becomes 102. Together with the
    // row above this pins truncation in both directions.
    QTest::newRow("centre shrink truncates toward zero")
        << TQRDesignBounds{100, 5, 55, 17} << C << false << 740 << 50
        << TQRDesignBounds{102, 5, 50, 17};
    // The right end is 100 + 50 = 150, so a width of 60 puts the left at 90.
    QTest::newRow("right keeps its right end") << TQRDesignBounds{100, 5, 50, 17} << R << false
                                               << 740 << 60 << TQRDesignBounds{90, 5, 60, 17};
    // (740 - 171) / 2 = 284.5, cut to 284.
    QTest::newRow("centred on the band, half truncated")
        << TQRDesignBounds{0, 128, 10, 20} << C << true << 740 << 171
        << TQRDesignBounds{284, 128, 171, 20};
    // (1047 - 169) / 2 = 439 whatever left was stored, so the 900 leaves no trace.
    QTest::newRow("centred on the band, stored left ignored")
        << TQRDesignBounds{900, 4, 169, 17} << C << true << 1047 << 169
        << TQRDesignBounds{439, 4, 169, 17};
    QTest::newRow("band alignment, left") << TQRDesignBounds{30, 0, 10, 17} << L << true << 740
                                          << 171 << TQRDesignBounds{0, 0, 171, 17};
    // The box ends at the band's right edge: 740 - 171 = 569.
    QTest::newRow("band alignment, right") << TQRDesignBounds{30, 0, 10, 17} << R << true << 740
                                           << 171 << TQRDesignBounds{569, 0, 171, 17};
    // Without a band width the flag has no effect and the box grows around its own centre: 100 +
    // (50 - 60) / 2 = 95.
    QTest::newRow("band alignment needs a band") << TQRDesignBounds{100, 5, 50, 17} << C << true
                                                 << -1 << 60 << TQRDesignBounds{95, 5, 60, 17};
    // A height of 10 is raised to 15 + 1 = 16, while the top stays at 5. Taller boxes, such as the
    // 17 in the rows above, keep their height.
    QTest::newRow("short box grows to the cell plus one")
        << TQRDesignBounds{10, 5, 73, 10} << L << false << 740 << 73
        << TQRDesignBounds{10, 5, 73, 16};
    QTest::newRow("box of exactly cell plus one stays")
        << TQRDesignBounds{10, 5, 73, 16} << L << false << 740 << 73
        << TQRDesignBounds{10, 5, 73, 16};
}

void tst_drawing::fitLabelBox() {
    QFETCH(TQRDesignBounds, box);
    QFETCH(TAlignment, alignment);
    QFETCH(bool, alignToBand);
    QFETCH(int, bandWidth);
    QFETCH(int, textWidth);
    QFETCH(TQRDesignBounds, fitted);
    // The table can't hold an optional conveniently, so -1 stands for no band and becomes nullopt
    // here.
    const auto band = bandWidth < 0 ? std::nullopt : std::optional<int>(bandWidth);
    // The leading :: is required: the test slot has the same name and would hide the free function
    // inside this class.
    const TQRDesignBounds result = ::fitLabelBox(box, alignment, alignToBand, band, textWidth, 15);
    QCOMPARE(result.Left, fitted.Left);
    QCOMPARE(result.Top, fitted.Top);
    QCOMPARE(result.Width, fitted.Width);
    QCOMPARE(result.Height, fitted.Height);
}

void tst_drawing::formattingFitsTheBoxToTheText() {
    // Nine characters of Courier New 10 pt at 8 design pixels each, plus one.
    TQRLabel label = labelOf(QStringLiteral("Prontu..:"), 760, 93, 40, 10);
    const double storedTop = label.Size.Top;
    formatLabel(label, courier(), 1047);
    QCOMPARE(label.formattedLines, QStringList{"Prontu..:"});
    // The band width of 1047 is passed in, yet the left stays put, because this label doesn't ask
    // to be aligned to the band.
    QCOMPARE(label.Bounds.Left, 760);
    QCOMPARE(label.Bounds.Top, 93);
    QCOMPARE(label.Bounds.Width, 73);
    QCOMPARE(label.Bounds.Height, textmeasure::designCellHeight(courier()) + 1);
    // Bounds and Size must describe the same box after formatting, so the new width and height
    // have to reach both.
    QCOMPARE(label.Size.Width, 73 * 254.0 / 96.0);
    QCOMPARE(label.Size.Height, label.Bounds.Height * 254.0 / 96.0);
    QCOMPARE(label.Size.Top, storedTop);

    // A second formatting changes nothing.
    const TQRDesignBounds once = label.Bounds;
    // Drawing formats a label too, as lineFitTest shows, so a label may be fitted more than once.
    // If the result were not stable, its box would change from one drawing to the next.
    formatLabel(label, courier(), 1047);
    QCOMPARE(label.Bounds.Width, once.Width);
    QCOMPARE(label.Bounds.Height, once.Height);

    // Without auto-sizing the box is left as it is.
    TQRLabel fixed =
        labelOf(QStringLiteral("Prontu..:"), 760, 93, 40, 10, TAlignment::taLeftJustify, false);
    formatLabel(fixed, courier(), 1047);
    QCOMPARE(fixed.Bounds.Width, 40);
    QCOMPARE(fixed.Bounds.Height, 10);
    QCOMPARE(fixed.formattedLines, QStringList{"Prontu..:"});
}

// The caption has 21 characters of 8 design pixels each, plus one: 169. The left then follows from
// the band: (1047 - 169) / 2 = 439. The accented letters are decoded from UTF-8 so that each
// counts as one character.
void tst_drawing::formattingCentresOnTheBand() {
    TQRLabel label =
        labelOf(QString::fromUtf8("<<Prescrição Médica>>"), 0, 4, 20, 17, TAlignment::taCenter);
    label.AlignToBand = true;
    formatLabel(label, courier(10, fsBold), 1047);
    QCOMPARE(label.Bounds.Width, 169);
    QCOMPARE(label.Bounds.Left, 439);
    QCOMPARE(label.Size.Left, 439 * 254.0 / 96.0);

    // Outside a band only the centred move applies: (20 - 169) / 2 truncates to -74.
    TQRLabel loose =
        labelOf(QString::fromUtf8("<<Prescrição Médica>>"), 0, 4, 20, 17, TAlignment::taCenter);
    loose.AlignToBand = true;
    formatLabel(loose, courier(10, fsBold), std::nullopt);
    QCOMPARE(loose.Bounds.Left, -74);
}

// Measures three fonts with four captions on the calling thread, then repeats the same work on
// four threads at once. Each thread must arrive at the same 24 numbers, two for each pair of font
// and caption.
void tst_drawing::measuringFromWorkerThreads() {
    const QStringList captions{QStringLiteral("Prontu..:"), QString::fromUtf8("Endereço:"),
                               QString::fromUtf8("Evolução da Enfermagem"),
                               QStringLiteral("Tratamen: ____________")};
    TQRFont times;
    times.Name = QStringLiteral("Times New Roman");
    times.Style = fsBold;
    times.setSize(12);
    const std::vector<TQRFont> fonts{courier(), courier(8), times};

    std::vector<int> expected;
    for (const TQRFont& font : fonts)
        for (const QString& caption : captions) {
            expected.push_back(textmeasure::designAdvance(font, caption));
            expected.push_back(textmeasure::designCellHeight(font));
        }

    // The vector gets its full size before any thread starts. The threads keep references to its
    // elements, and growing it later would leave those dangling.
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> workers;
    for (auto& results : seen)
        workers.emplace_back([&fonts, &captions, &results] {
            // Twenty rounds make it likelier that the threads really overlap. The list is cleared
            // in each round, so the comparison below sees the last round only.
            for (int round = 0; round < 20; ++round) {
                results.clear();
                for (const TQRFont& font : fonts)
                    for (const QString& caption : captions) {
                        results.push_back(textmeasure::designAdvance(font, caption));
                        results.push_back(textmeasure::designCellHeight(font));
                    }
            }
        });
    // All threads are joined before the first comparison. A failing QCOMPARE returns from the
    // function at once, and destroying a thread that is still joinable would end the whole
    // program.
    for (auto& worker : workers) worker.join();
    for (const auto& results : seen) QCOMPARE(results, expected);
}

// The em is points * dpi / 72, rounded to the nearest pixel. 10 pt gives 13.33, so 13, at 96 dpi
// and 41.67, so 42, at 300 dpi; 8 pt gives 66.67, so 67, at 600 dpi.
void tst_drawing::emHeights_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("em");
    QTest::newRow("10 pt, page picture") << 10 << 96.0 << 13;
    QTest::newRow("10 pt, 300 dpi") << 10 << 300.0 << 42;
    QTest::newRow("10 pt, 600 dpi") << 10 << 600.0 << 83;
    QTest::newRow("8 pt, page picture") << 8 << 96.0 << 11;
    QTest::newRow("8 pt, 300 dpi") << 8 << 300.0 << 33;
    QTest::newRow("8 pt, 600 dpi") << 8 << 600.0 << 67;
    QTest::newRow("12 pt, page picture") << 12 << 96.0 << 16;
    QTest::newRow("12 pt, 300 dpi") << 12 << 300.0 << 50;
    QTest::newRow("12 pt, 600 dpi") << 12 << 600.0 << 100;
}

void tst_drawing::emHeights() {
    QFETCH(int, points);
    QFETCH(double, dpi);
    QFETCH(int, em);
    const QFont regular = deviceFontAt(courier(points), dpi);
    QCOMPARE(regular.pixelSize(), em);
    // QFont repeats the size it was asked for, while QFontInfo tells the size of the font actually
    // matched. Both must agree, or the text would be drawn at another size than intended.
    QCOMPARE(QFontInfo(regular).pixelSize(), em);
    QVERIFY(!regular.bold());
    QVERIFY(deviceFontAt(courier(points, fsBold), dpi).bold());
}

// The expected edges come from adding origin and box in tenths, converting to device pixels and
// rounding each edge. For the first row the left is (100 + 2.6458) * 96 / 254 = 38.8, so 39, and
// the right is 1082.8, so 1083, the first column outside. Width is thus the difference of two
// rounded edges, not a rounded width.
void tst_drawing::shapePixels_data() {
    QTest::addColumn<TQRShapeType>("type");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("canvasSize");
    QTest::addColumn<QPointF>("origin");  // tenths
    QTest::addColumn<QRectF>("box");      // tenths: left, top, width, height
    QTest::addColumn<QList<QRect>>("black");
    QTest::addColumn<QRect>("white");  // painted white where not black

    const auto rect = TQRShapeType::qrsRectangle;
    const auto hor = TQRShapeType::qrsHorLine;
    const auto ver = TQRShapeType::qrsVertLine;
    // Builds the four one-pixel sides of a frame. x1 and y1 are the first column and row outside
    // it, hence the - 1 for the right and lower sides. The corners belong to two sides, which does
    // no harm to a test for membership.
    auto ring = [](int x0, int y0, int x1, int y1) {
        return QList<QRect>{QRect(x0, y0, x1 - x0, 1), QRect(x0, y1 - 1, x1 - x0, 1),
                            QRect(x0, y0, 1, y1 - y0), QRect(x1 - 1, y0, 1, y1 - y0)};
    };
    const QRectF row172(tenths(1), tenths(663), tenths(1044), tenths(23));
    const QRectF column163(tenths(64), tenths(169), tenths(1), tenths(517));

    QTest::newRow("rectangle, page picture")
        << rect << 96.0 << QSize(1123, 794) << QPointF(100, 164) << row172
        << ring(39, 725, 1083, 748) << QRect(QPoint(39, 725), QPoint(1082, 747));
    QTest::newRow("rectangle, 600 dpi")
        << rect << 600.0 << QSize(6800, 4700) << QPointF(100, 164) << row172
        << ring(242, 4531, 6767, 4675) << QRect(QPoint(242, 4531), QPoint(6766, 4674));
    // The edges fall at 101.8 and 102.8, which round to 102 and 103. With one column between them
    // there is no room for an inside, so the box is black throughout.
    QTest::newRow("one design pixel wide, page picture: one column")
        << rect << 96.0 << QSize(200, 794) << QPointF(100, 164) << column163
        << QList<QRect>{QRect(102, 231, 1, 517)} << QRect(102, 231, 1, 517);
    // At 600 dpi the same box runs from 636 up to 642, six columns. Columns 636 and 641 are black
    // and the four between them are white.
    QTest::newRow("one design pixel wide, 600 dpi: two columns, white between")
        << rect << 600.0 << QSize(700, 4700) << QPointF(100, 164) << column163
        << ring(636, 1444, 642, 4675) << QRect(QPoint(636, 1444), QPoint(641, 4674));
    QTest::newRow("one device pixel wide: a single line")
        << rect << 600.0 << QSize(300, 400) << QPointF(0, 0) << QRectF(100, 100, 0.5, 50)
        << QList<QRect>{QRect(236, 236, 1, 118)} << QRect(236, 236, 1, 118);
    // 100 and 100.85 tenths are 236.2 and 238.2 device pixels, so two columns remain and the left
    // and right sides fill them both.
    QTest::newRow("two device pixels wide: no inside")
        << rect << 600.0 << QSize(300, 400) << QPointF(0, 0) << QRectF(100, 100, 0.85, 50)
        << QList<QRect>{QRect(236, 236, 2, 118)} << QRect(236, 236, 2, 118);
    const QRectF small(tenths(10), tenths(10), tenths(20), tenths(10));
    QTest::newRow("top and bottom lines")
        << TQRShapeType::qrsTopAndBottom << 96.0 << QSize(50, 40) << QPointF(0, 0) << small
        << QList<QRect>{QRect(10, 10, 20, 1), QRect(10, 19, 20, 1)} << QRect();
    QTest::newRow("right and left lines")
        << TQRShapeType::qrsRightAndLeft << 96.0 << QSize(50, 40) << QPointF(0, 0) << small
        << QList<QRect>{QRect(10, 10, 1, 10), QRect(29, 10, 1, 10)} << QRect();
    // A line runs through the middle of its box, not along an edge. The box starts at row 39 and
    // is 4 high, so the line is at 39 + 2 = 41.
    QTest::newRow("horizontal line, page picture")
        << hor << 96.0 << QSize(816, 100) << QPointF(0, 0)
        << QRectF(111.125, 103.1875, tenths(736), tenths(4)) << QList<QRect>{QRect(42, 41, 736, 1)}
        << QRect();
    QTest::newRow("horizontal line, 600 dpi")
        << hor << 600.0 << QSize(5100, 600) << QPointF(0, 0)
        << QRectF(108.4791666666667, 209.0208333333333, tenths(736), tenths(4))
        << QList<QRect>{QRect(256, 506, 4600, 1)} << QRect();
    QTest::newRow("vertical line in a 3-pixel box, page picture")
        << ver << 96.0 << QSize(816, 1056) << QPointF(100, 489)
        << QRectF(tenths(737), tenths(5), tenths(3), tenths(735))
        << QList<QRect>{QRect(776, 190, 1, 735)} << QRect();
    // The middle is taken before rounding. It lies at 4851.84, which gives column 4852, while
    // halfway between the rounded edges 4842 and 4861 would be 4851.5.
    QTest::newRow("vertical line in a 3-pixel box, 600 dpi")
        << ver << 600.0 << QSize(4900, 5900) << QPointF(100, 489)
        << QRectF(tenths(737), tenths(5), tenths(3), tenths(735))
        << QList<QRect>{QRect(4852, 1186, 1, 4594)} << QRect();
}

void tst_drawing::shapePixels() {
    QFETCH(TQRShapeType, type);
    QFETCH(double, dpi);
    QFETCH(QSize, canvasSize);
    QFETCH(QPointF, origin);
    QFETCH(QRectF, box);
    QFETCH(QList<QRect>, black);
    QFETCH(QRect, white);

    QImage image = canvas(canvasSize.width(), canvasSize.height(), dpi);
    const TQRShape shape = shapeOf(type, box.left(), box.top(), box.width(), box.height());
    paint(image, [&](QPainter& painter) {
        drawShape(painter, DeviceMapping::forPicture(dpi), shape, origin.x(), origin.y());
    });

    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 keeps each pixel in four bytes, so a row can be read as QRgb values. The
        // largest canvas has almost 32 million pixels, too many to fetch comfortably through
        // pixel().
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QPoint p(x, y);
            const bool inBlack = std::any_of(black.begin(), black.end(),
                                             [&](const QRect& r) { return r.contains(p); });
            // Black is asked first, because the white areas include the outline. An empty white
            // rectangle contains no point, so rows without a fill expect background everywhere
            // else.
            const QRgb expected = inBlack ? 0x000000 : (white.contains(p) ? 0xFFFFFF : kUntouched);
            // The counter sits behind the comparison, so it rises for every wrong pixel while only
            // the first five are printed.
            if ((line[x] & 0xFFFFFF) != (expected & 0xFFFFFF) && wrong++ < 5)
                qWarning("pixel (%d, %d) is %06x, expected %06x", x, y, line[x] & 0xFFFFFF,
                         expected & 0xFFFFFF);
        }
    }
    QCOMPARE(wrong, 0);
}

void tst_drawing::circleStaysInItsBox() {
    QImage image = canvas(60, 60, 96);
    const TQRShape circle =
        shapeOf(TQRShapeType::qrsCircle, tenths(10), tenths(10), tenths(30), tenths(20));
    paint(image, [&](QPainter& painter) {
        drawShape(painter, DeviceMapping::forPicture(96), circle, 0, 0);
    });
    // The box covers columns 10 to 39 and rows 10 to 29. QPainter's one-pixel outline of a 30 by
    // 20 rectangle would cover 31 by 21 pixels, and the exact bounds would show that extra column
    // and row.
    QCOMPARE(touchedBounds(image), QRect(10, 10, 30, 20));
    QVERIFY(isBlack(image, 10, 20));  // its outline touches the box's sides
    QVERIFY(isWhite(image, 25, 20));  // and its inside is filled
}

void tst_drawing::dottedLines_data() {
    QTest::addColumn<TQRShapeType>("type");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("dot");  // device pixels per dot and per gap
    // One design pixel is 3.125 device pixels at 300 dpi and 6.25 at 600 dpi, so dots of whole
    // pixels are 3 and 6 long.
    for (double dpi : {96.0, 300.0, 600.0}) {
        const int dot = dpi == 96.0 ? 1 : (dpi == 300.0 ? 3 : 6);
        QTest::addRow("horizontal, %g dpi", dpi) << TQRShapeType::qrsHorLine << dpi << dot;
        QTest::addRow("vertical, %g dpi", dpi) << TQRShapeType::qrsVertLine << dpi << dot;
    }
}

void tst_drawing::dottedLines() {
    QFETCH(TQRShapeType, type);
    QFETCH(double, dpi);
    QFETCH(int, dot);
    const bool horizontal = type == TQRShapeType::qrsHorLine;
    // A grid line of the progress notes: 738 by 4 design pixels, or turned.
    const QRectF box = horizontal ? QRectF(tenths(3), tenths(20), tenths(738), tenths(4))
                                  : QRectF(tenths(20), tenths(3), tenths(4), tenths(738));
    // The line ends near design pixel 779, counting the origin of 100 tenths, so 800 leaves
    // background beyond it to show an overrun.
    const int extent = static_cast<int>(800 * dpi / 96);
    QImage image = horizontal ? canvas(extent, static_cast<int>(100 * dpi / 96), dpi)
                              : canvas(static_cast<int>(100 * dpi / 96), extent, dpi);
    const TQRShape shape =
        shapeOf(type, box.left(), box.top(), box.width(), box.height(), TPenStyle::psDot);
    const DeviceMapping mapping = DeviceMapping::forPicture(dpi);
    paint(image, [&](QPainter& painter) { drawShape(painter, mapping, shape, 100, 100); });

    // Exactly one row (or column) holds ink, and only black ink.
    const QRect touched = touchedBounds(image);
    // This must hold before the runs are measured: the loop below takes the line's row or column
    // from touched, which means something only if there is just one.
    QCOMPARE(horizontal ? touched.height() : touched.width(), 1);
    const int from = horizontal ? mapping.x(100 + box.left()) : mapping.y(100 + box.top());
    const int to = horizontal ? mapping.x(100 + box.right()) : mapping.y(100 + box.bottom());
    QVERIFY((horizontal ? touched.left() : touched.top()) >= from);
    QVERIFY((horizontal ? touched.right() : touched.bottom()) < to);

    // Along it, runs of black dots and untouched gaps, each a whole dot long but at the ends.
    QVector<int> runs;
    bool inDot = false;
    for (int i = from; i < to; ++i) {
        const int x = horizontal ? i : touched.left();
        const int y = horizontal ? touched.top() : i;
        const bool black = isBlack(image, x, y);
        QVERIFY(black || untouched(image, x, y));
        // The first pixel opens a run whichever colour it has, so a line may begin within a dot or
        // within a gap.
        if (runs.isEmpty() || black != inDot) {
            runs.append(0);
            inDot = black;
        }
        ++runs.last();
    }
    QVERIFY2(runs.size() >= 100, "a dotted line shows many dots");
    // The first and last runs are skipped because the ends of the box may cut them short.
    for (qsizetype i = 1; i + 1 < runs.size(); ++i) QCOMPARE(runs[i], dot);
}

void tst_drawing::dotsOfParallelLinesLineUp() {
    // Two dotted lines one design pixel apart in where they start, as in the progress notes'
    // grid: their dots fall on the same columns, and each covers its own path's last column.
    for (double dpi : {96.0, 600.0}) {
        QImage image =
            canvas(static_cast<int>(120 * dpi / 96), static_cast<int>(40 * dpi / 96), dpi);
        const TQRShape early = shapeOf(TQRShapeType::qrsHorLine, tenths(10), tenths(10), tenths(80),
                                       tenths(4), TPenStyle::psDot);
        const TQRShape late = shapeOf(TQRShapeType::qrsHorLine, tenths(11), tenths(21), tenths(80),
                                      tenths(4), TPenStyle::psDot);
        const DeviceMapping mapping = DeviceMapping::forPicture(dpi);
        paint(image, [&](QPainter& painter) {
            drawShape(painter, mapping, early, 0, 0);
            drawShape(painter, mapping, late, 0, 0);
        });
        // Each line runs through the middle of its 4-pixel box: 10 + 2 = 12 and 21 + 2 = 23.
        const int a = mapping.y(tenths(12)), b = mapping.y(tenths(23));
        const int lateStart = mapping.x(tenths(11)), earlyEnd = mapping.x(tenths(90));
        // Only columns that both lines cover are compared, from the later start to the earlier
        // end. If the dots were counted from each line's own start, the one-pixel shift would put
        // them out of step at 96 dpi.
        for (int x = lateStart; x < earlyEnd; ++x)
            QVERIFY2(isBlack(image, x, a) == isBlack(image, x, b),
                     qPrintable(QStringLiteral("%1 dpi, column %2").arg(dpi).arg(x)));
        // The second line ends one design pixel further right and must still show ink there. At 96
        // dpi that stretch is the single column 90.
        QVERIFY(!blackColumns(image, b, earlyEnd, image.width() - 1).isEmpty());
    }
}

void tst_drawing::labelFillAndText_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QRect>("fill");
    // The left edge is (100 tenths = 37.8 pixels) + 4 = 41.8, so 42, and the right is 106.8, so
    // 107, which makes 106 the last filled column.
    QTest::newRow("page picture") << 96.0 << QRect(QPoint(42, 88), QPoint(106, 104));
    QTest::newRow("600 dpi") << 600.0 << QRect(QPoint(261, 550), QPoint(666, 655));
}

void tst_drawing::labelFillAndText() {
    QFETCH(double, dpi);
    QFETCH(QRect, fill);
    // "Cliente:" of the prescription, in its band at (100, 164) tenths.
    TQRLabel label = labelOf(QStringLiteral("Cliente:"), 4, 26, 65, 17);
    QImage image = canvas(static_cast<int>(200 * dpi / 96), static_cast<int>(150 * dpi / 96), dpi);
    paint(image, [&](QPainter& painter) {
        drawLabel(painter, DeviceMapping::forPicture(dpi), label, courier(), 100, 164, 1047);
    });
    QCOMPARE(touchedBounds(image), fill);
    const QRect ink = inkBounds(image, fill);
    QVERIFY(!ink.isEmpty());
    QVERIFY(fill.contains(ink));
    // The text starts at the box's left column and its cell at the box's top row.
    QVERIFY(ink.left() - fill.left() <= static_cast<int>(2 * dpi / 96));
    // The fill begins with the cell's top row, and the glyphs start lower, since the cell has room
    // above them.
    QVERIFY(ink.top() > fill.top());
}

void tst_drawing::labelAnchors_data() {
    QTest::addColumn<TAlignment>("alignment");
    QTest::addColumn<double>("dpi");
    for (double dpi : {96.0, 600.0}) {
        QTest::addRow("left, %g dpi", dpi) << TAlignment::taLeftJustify << dpi;
        QTest::addRow("centre, %g dpi", dpi) << TAlignment::taCenter << dpi;
        QTest::addRow("right, %g dpi", dpi) << TAlignment::taRightJustify << dpi;
    }
}

void tst_drawing::labelAnchors() {
    QFETCH(TAlignment, alignment);
    QFETCH(double, dpi);
    // A fixed box far wider than its text.
    TQRLabel label = labelOf(QStringLiteral("HH"), 10, 10, 200, 17, alignment, false);
    const DeviceMapping mapping = DeviceMapping::forPicture(dpi);
    QImage image = canvas(static_cast<int>(260 * dpi / 96), static_cast<int>(60 * dpi / 96), dpi);
    paint(image, [&](QPainter& painter) {
        drawLabel(painter, mapping, label, courier(), 0, 0, std::nullopt);
    });
    const int left = mapping.x(label.Size.Left);
    const int right = mapping.x(label.Size.Left + label.Size.Width);
    const int middle = mapping.x(label.Size.Left + label.Size.Width / 2);
    const QRect ink = inkBounds(image, image.rect());
    QVERIFY(!ink.isEmpty());
    const int slack = static_cast<int>(std::ceil(2 * dpi / 96));  // the glyphs' side bearings
    // QRect::right is the last column with ink, while right is the first column after the box.
    // That explains the + 1 for the centre and the - 1 for the right side.
    switch (alignment) {
        case TAlignment::taLeftJustify:
            QVERIFY(ink.left() >= left && ink.left() <= left + slack);
            break;
        case TAlignment::taCenter:
            QVERIFY(std::abs((ink.left() + ink.right() + 1) / 2 - middle) <= slack);
            break;
        case TAlignment::taRightJustify:
            QVERIFY(ink.right() < right && ink.right() >= right - 1 - slack);
            break;
    }
}

void tst_drawing::transparentLabelPaintsNoBox() {
    TQRLabel label = labelOf(QStringLiteral("Cliente:"), 4, 26, 65, 17);
    label.Transparent = true;
    QImage image = canvas(200, 150, 96);
    paint(image, [&](QPainter& painter) {
        drawLabel(painter, DeviceMapping::forPicture(96), label, courier(), 100, 164, 1047);
    });
    // Confirms that text was drawn at all. Without it, a label that paints nothing would pass the
    // search for white below.
    QVERIFY(!inkBounds(image, image.rect()).isEmpty());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) QVERIFY(!isWhite(image, x, y));
}

// A line is drawn if its cell ends within the box or less than a tenth below it. The cell of
// 39.6875 passes a height of 38.5 by 1.19, so nothing appears, and a height of 39.0 by 0.69, so
// the line is drawn. These two rows switch auto-sizing off, because it would raise the box to 16
// pixels and hide the limit.
void tst_drawing::lineFitTest_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("heightTenths");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<bool>("firstDrawn");
    QTest::addColumn<bool>("secondDrawn");
    // Courier New 10 pt has a cell of 15 design pixels (39.6875 tenths) at 96 per inch.
    QTest::newRow("one-line box drops the second line")
        << "H\rH" << tenths(17) << true << true << false;
    QTest::newRow("two-line box draws both") << "H\rH" << tenths(31) << true << true << true;
    QTest::newRow("cell more than a tenth below the box: nothing")
        << "H\rH" << 38.5 << false << false << false;
    QTest::newRow("cell less than a tenth below the box: drawn")
        << "H\rH" << 39.0 << false << true << false;
    QTest::newRow("line feed never starts a line") << "H\nH" << tenths(31) << true << true << false;
    QTest::newRow("empty line takes its place") << "\rH" << tenths(31) << true << false << true;
}

void tst_drawing::lineFitTest() {
    QFETCH(QString, caption);
    QFETCH(double, heightTenths);
    QFETCH(bool, autoSize);
    QFETCH(bool, firstDrawn);
    QFETCH(bool, secondDrawn);
    TQRLabel label = labelOf(caption, 10, 10, 40, 17, TAlignment::taLeftJustify, autoSize);
    label.Size.Height = heightTenths;
    // Both forms of the height are set together, so that fitting and drawing start from the same
    // box.
    label.Bounds.Height = measures::tenthsToPx(heightTenths);
    QImage image = canvas(120, 120, 96);
    paint(image, [&](QPainter& painter) {
        drawLabel(painter, DeviceMapping::forPicture(96), label, courier(), 0, 0, std::nullopt);
    });
    const int cell = textmeasure::designCellHeight(courier());
    // The heights in the table were worked out for a cell of 15. Another value would make the rows
    // below test something else, so it is checked first.
    QCOMPARE(cell, 15);
    // The label's top is at 10, so the first line fills rows 10 to 24 and the second starts at 25.
    // Both areas span the whole canvas, so ink is found wherever it falls sideways.
    const QRect first(0, 10, 120, cell);
    const QRect second(0, 10 + cell, 120, cell);
    QCOMPARE(!inkBounds(image, first).isEmpty(), firstDrawn);
    QCOMPARE(!inkBounds(image, second).isEmpty(), secondDrawn);
    // Drawing has fitted the label in place. The width of 2 * 8 + 1 = 17 shows that the line feed
    // left two letters on a single line.
    if (caption == u"H\nH") QCOMPARE(label.Bounds.Width, 17);  // one line "HH"
}

void tst_drawing::textIsNotClipped() {
    TQRLabel label =
        labelOf(QStringLiteral("Cliente:"), 10, 10, 20, 17, TAlignment::taLeftJustify, false);
    QImage image = canvas(120, 60, 96);
    paint(image, [&](QPainter& painter) {
        drawLabel(painter, DeviceMapping::forPicture(96), label, courier(), 0, 0, std::nullopt);
    });
    const QRect ink = inkBounds(image, image.rect());
    // The text is 65 pixels wide and the box only 20, so most of it falls outside.
    QVERIFY(ink.right() > 30 + 20);     // far past the box's right end at column 30
    QVERIFY(untouched(image, 31, 12));  // past the box the background is left as it was
}

void tst_drawing::labelInterruptsALineDrawnBefore() {
    QImage image = canvas(200, 60, 96);
    const TQRShape line =
        shapeOf(TQRShapeType::qrsHorLine, tenths(10), tenths(20), tenths(180), tenths(4));
    // Five spaces take 5 * 8 + 1 = 41 pixels, columns 50 to 90. The label has no ink, so whatever
    // hides the line is its white background.
    TQRLabel blank = labelOf(QStringLiteral("     "), 50, 15, 41, 17);
    paint(image, [&](QPainter& painter) {
        const DeviceMapping mapping = DeviceMapping::forPicture(96);
        drawShape(painter, mapping, line, 0, 0);
        drawLabel(painter, mapping, blank, courier(), 0, 0, std::nullopt);
    });
    // The line lies at row 20 + 2 = 22 and covers columns 10 to 189, broken only where the label
    // lies over it.
    QCOMPARE(blackColumns(image, 22, 0, 199), span(10, 189, 50, 90));
    QVERIFY(rowAllWhite(image, 22, 50, 90));
}

void tst_drawing::rectangleHidesTextDrawnBefore() {
    QImage image = canvas(200, 60, 96);
    TQRLabel label = labelOf(QStringLiteral("Cliente:"), 10, 10, 65, 17);
    const TQRShape box =
        shapeOf(TQRShapeType::qrsRectangle, tenths(40), tenths(5), tenths(60), tenths(30));
    // The order of the two calls is what is tested: the rectangle's white inside covers the text
    // only when it is painted second.
    paint(image, [&](QPainter& painter) {
        const DeviceMapping mapping = DeviceMapping::forPicture(96);
        drawLabel(painter, mapping, label, courier(), 0, 0, std::nullopt);
        drawShape(painter, mapping, box, 0, 0);
    });
    // Inside the ring nothing of the text is left; left of it the text stays.
    QVERIFY(inkBounds(image, QRect(41, 6, 58, 28)).isEmpty());
    QVERIFY(!inkBounds(image, QRect(10, 10, 30, 17)).isEmpty());
}

void tst_drawing::laterRectangleCoversSharedRows() {
    QImage image = canvas(100, 80, 96);
    const TQRShape upper =
        shapeOf(TQRShapeType::qrsRectangle, tenths(10), tenths(10), tenths(50), tenths(20));
    const TQRShape lower =
        shapeOf(TQRShapeType::qrsRectangle, tenths(20), tenths(25), tenths(30), tenths(25));
    // The boxes overlap in rows 25 to 29 and columns 20 to 49. Each of these pixels must show what
    // the second rectangle painted, be it outline or fill.
    paint(image, [&](QPainter& painter) {
        const DeviceMapping mapping = DeviceMapping::forPicture(96);
        drawShape(painter, mapping, upper, 0, 0);
        drawShape(painter, mapping, lower, 0, 0);
    });
    // The upper's lower edge (row 29) is hidden inside the lower's ring, kept outside it.
    QVERIFY(rowAllBlack(image, 29, 10, 20));
    QVERIFY(rowAllWhite(image, 29, 21, 48));
    QVERIFY(rowAllBlack(image, 29, 49, 59));
    // The lower's top edge lies over the upper's inside.
    QVERIFY(rowAllBlack(image, 25, 20, 49));
    QVERIFY(columnAllBlack(image, 20, 25, 49));
}

// Supplies main with the Qt application object that fonts need. Since the Q_OBJECT class lives in
// a .cpp file, its moc output has to be included here at the end, after the class is known.
QTEST_MAIN(tst_drawing)
#include "tst_drawing.moc"
