// Zoom rules of the preview's page view, and the page view itself: where the page picture
// stands at a zoom, how a new view size zooms again, and what is drawn.
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "PinnedFonts.h"
#include "preview/PreviewPageDrawing.h"
#include "preview/TQRPreview.h"
#include "preview/ZoomRules.h"
#include "report/PagePicture.h"
#include "report/PageRecorder.h"

namespace {

// Paper sizes are in tenths of a millimetre, 254 to the inch, so pixels are tenths x dpi / 254. At
// 96 dpi, 2159 gives 816 px and 2970 gives 1122.5, rounded to 1123.
constexpr double kLetterW = 2159, kLetterL = 2794;  // tenths, portrait
constexpr double kA4W = 2100, kA4L = 2970;
const QRgb kBackground = qRgb(128, 128, 128);

// A page picture recorded in device pixels, with one black box on it.
PagePicture boxPage(QSize sizePx, QRect box) {
    // The box is given in pixels of a 96 dpi page, so on an 816 x 1056 picture it sits in Letter
    // page pixels. The rest stays unpainted: the picture brings no white of its own, which the
    // corner checks in pageDrawing rely on.
    return *PageRecorder::record(sizePx, 96,
                                 [&](QPainter& painter) { painter.fillRect(box, Qt::black); });
}

// The resolution has to be on the image before a painter opens on it, since a painter takes its
// device's dpi at that point. QImage stores dots per metre, so 96 dpi becomes 96 / 0.0254 =
// 3779.5, rounded to 3780. The format has no transparency, so pixel() values compare directly with
// qRgb() ones.
QImage canvas(QSize size, int dpi) {
    QImage image(size, QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(kBackground);
    return image;
}

// Both tests are exact: a grey pixel from a smoothed edge counts as neither black nor white.
bool black(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); }
bool white(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); }

// The first and last black columns in a row.
std::pair<int, int> blackSpanInRow(const QImage& image, int y) {
    // A row without black gives {-1, -1}. Both ends are inclusive, and gaps between them go
    // unnoticed.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (black(image, x, y)) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

// The view as it lives in the preview: a child, whose new size reaches it at once.
struct ViewHost {
    // The order of these two members matters. The window must exist before the view takes it as
    // parent, and the view must be destroyed first so that it leaves the window's child list
    // before the window deletes its children.
    QWidget window;
    TQRPreview view{&window};

    // Larger than every view size used below. There is no layout, so a size given to the view
    // stays as set.
    ViewHost() { window.resize(1100, 1300); }
    // Returns false if the window is not exposed in time, so callers wrap it in QVERIFY. Qt holds
    // back resize events for hidden widgets; once the window is shown, view.resize() delivers its
    // event before returning and the tests can check the result on the next line.
    bool showAndWait() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

}  // namespace

// Qt Test runs each slot by name: a slot ending in _data fills the table, and its namesake then
// runs once per row. The first group checks the zoom functions alone with fixed numbers; the later
// ones check the widget and its drawing against the same rules.
class tst_Zoom : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots; if it fails, Qt Test runs none of them.
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    void widthZoom_data();
    void widthZoom();
    void fitZoom_data();
    void fitZoom();
    void zoomOutsideLimitsIsIgnored_data();
    void zoomOutsideLimitsIsIgnored();
    void pictureSize_data();
    void pictureSize();
    void picturePlace_data();
    void picturePlace();

    void viewZoomsToWidthOnLetterPage();
    void viewZoomsAgainWhenResized_data();
    void viewZoomsAgainWhenResized();
    void viewTooNarrowKeepsZoom();
    void zoomCommandsScrollHome();
    void viewDrawsPageAtItsPlace();
    void viewDrawsNothingWithoutPage();

    void pageDrawing_data();
    void pageDrawing();
};

// The expected zoom is view width / page width in pixels x 90, rounded to a whole number: 1016 /
// 816 x 90 = 112.06 gives 112.
void tst_Zoom::widthZoom_data() {
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<double>("paperWidth");
    QTest::addColumn<int>("expected");
    QTest::newRow("Letter portrait, 1016 px view") << 1016 << kLetterW << 112;
    QTest::newRow("A4 landscape, 1016 px view") << 1016 << kA4L << 81;
    QTest::newRow("A4 portrait, 1016 px view") << 1016 << kA4W << 115;  // 1016/794*90 = 115.2
    // 68 / 816 x 90 is 7.5 exactly, 204 / 816 x 90 is 22.5: halves go to the even neighbour.
    QTest::newRow("half rounds down to even") << 68 << kLetterW << 8;
    QTest::newRow("half rounds up to even") << 204 << kLetterW << 22;
    // 14 / 816 x 90 = 1.54 rounds to 2, the lowest zoom taken; 13 px would give 1.43, so 1, which
    // is ignored.
    QTest::newRow("14 px: smallest view that zooms") << 14 << kLetterW << 2;
}

void tst_Zoom::widthZoom() {
    QFETCH(int, viewWidth);
    QFETCH(double, paperWidth);
    QFETCH(int, expected);
    const int pw = zoom::pagePixels(paperWidth, 96);
    QCOMPARE(zoom::widthZoom(viewWidth, pw), expected);
    // The same answer must come through the mode switch. The height 500 and length 2000 have no
    // say in width mode, and no row expects the 100 passed in, so handing that back unchanged
    // would fail.
    QCOMPARE(zoom::zoomFor(zoom::Mode::Width, 100, QSize(viewWidth, 500), paperWidth, 2000, 96),
             expected);
}

// Fit takes the smaller of the two ratios, width and height, times 95, so the whole page shows.
void tst_Zoom::fitZoom_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<double>("paperWidth");
    QTest::addColumn<double>("paperLength");
    QTest::addColumn<int>("expected");
    // Letter: 816 x 1056 px. 1016/816*95 = 118.3; 700/1056*95 = 63.0.
    QTest::newRow("Letter, height decides") << QSize(1016, 700) << kLetterW << kLetterL << 63;
    // A4 landscape: 1123 x 794 px. 600/1123*95 = 50.8; 900/794*95 = 107.7.
    QTest::newRow("A4 landscape, width decides") << QSize(600, 900) << kA4L << kA4W << 51;
    // 1056/1056*95 = 95 and 816/816*95 = 95.
    QTest::newRow("view the page's size") << QSize(816, 1056) << kLetterW << kLetterL << 95;
}

void tst_Zoom::fitZoom() {
    QFETCH(QSize, view);
    QFETCH(double, paperWidth);
    QFETCH(double, paperLength);
    QFETCH(int, expected);
    QCOMPARE(zoom::zoomFor(zoom::Mode::Fit, 100, view, paperWidth, paperLength, 96), expected);
}

// A proposed zoom outside 2 to 2000 is dropped, not clamped: 2001 leaves 37 standing instead of
// giving 2000. The rows sit on both sides of each limit.
void tst_Zoom::zoomOutsideLimitsIsIgnored_data() {
    QTest::addColumn<int>("proposed");
    QTest::addColumn<int>("expected");
    QTest::newRow("1 ignored") << 1 << 37;
    QTest::newRow("0 ignored") << 0 << 37;
    QTest::newRow("2 taken") << 2 << 2;
    QTest::newRow("2000 taken") << 2000 << 2000;
    QTest::newRow("2001 ignored") << 2001 << 37;
}

void tst_Zoom::zoomOutsideLimitsIsIgnored() {
    QFETCH(int, proposed);
    QFETCH(int, expected);
    QCOMPARE(zoom::accepted(37, proposed), expected);
}

// Each side is tenths x zoom / 100 x S / 254, rounded, plus 4 px. Letter at 112 is 913.9 wide, so
// 914 + 4 = 918. The 4 px are the outline on both sides and the two-pixel shadow, which leaves a
// white area of exactly the zoomed page size.
void tst_Zoom::pictureSize_data() {
    QTest::addColumn<double>("paperWidth");
    QTest::addColumn<double>("paperLength");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("S");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("Letter portrait at 112")
        << kLetterW << kLetterL << 112 << 96.0 << QSize(918, 1187);
    QTest::newRow("Letter portrait at 100")
        << kLetterW << kLetterL << 100 << 96.0 << QSize(820, 1060);
    // 2970 x 0.81 x 96 / 254 = 909.2; 2100 x 0.81 x 96 / 254 = 642.9.
    QTest::newRow("A4 landscape at 81") << kA4L << kA4W << 81 << 96.0 << QSize(913, 647);
    // The zoom must be applied to the unrounded paper size. In the A4 landscape row, starting from
    // the rounded 1123 px would give 1123 x 0.81 = 909.6, so 910 + 4 = 914 instead of 913.
    QTest::newRow("A4 portrait at 100, 120 dpi")
        << kA4W << kA4L << 100 << 120.0 << QSize(996, 1407);
    QTest::newRow("Letter at 2") << kLetterW << kLetterL << 2 << 96.0 << QSize(20, 25);
}

void tst_Zoom::pictureSize() {
    QFETCH(double, paperWidth);
    QFETCH(double, paperLength);
    QFETCH(int, zoom);
    QFETCH(double, S);
    QFETCH(QSize, expected);
    QCOMPARE(zoom::pictureSize(paperWidth, paperLength, zoom, S), expected);
}

// Each axis gets half the spare room, rounded down and never below 0. In the odd row (1017 - 918)
// / 2 = 49.5 gives 49 and (1200 - 1187) / 2 = 6.5 gives 6; a picture larger than the view starts
// at 0, where scrolling takes over.
void tst_Zoom::picturePlace_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("Letter at 112 in 1016 wide")
        << QSize(1016, 700) << QSize(918, 1187) << QPoint(49, 0);
    QTest::newRow("odd room floors") << QSize(1017, 1200) << QSize(918, 1187) << QPoint(49, 6);
    QTest::newRow("same size") << QSize(918, 1187) << QSize(918, 1187) << QPoint(0, 0);
    QTest::newRow("wider than view") << QSize(500, 2000) << QSize(918, 1187) << QPoint(0, 406);
}

void tst_Zoom::picturePlace() {
    QFETCH(QSize, view);
    QFETCH(QSize, picture);
    QFETCH(QPoint, expected);
    QCOMPARE(zoom::picturePlace(view, picture), expected);
}

void tst_Zoom::viewZoomsToWidthOnLetterPage() {
    ViewHost host;
    TQRPreview& view = host.view;
    view.setResolution(96);
    view.setPaper(kLetterW, kLetterL);
    view.resize(1016, 700);
    QVERIFY(host.showAndWait());
    // A new view starts fixed at 100, and neither setPaper() nor showing it changes that.
    QCOMPARE(view.zoom(), 100);
    QCOMPARE(view.mode(), zoom::Mode::Fixed);

    view.zoomToWidth();
    QCOMPARE(view.mode(), zoom::Mode::Width);
    QCOMPARE(view.zoom(), 112);
    QCOMPARE(view.pictureSize(), QSize(918, 1187));
    QCOMPARE(view.picturePosition(), QPoint(49, 0));
    // Taller than the view: the vertical scroll bar reaches the picture's foot.
    QCOMPARE(view.verticalScrollBar()->maximum(), 1187 - view.viewport()->height());
    // 918 px fit into the 1016 px width, so there is nothing to scroll sideways.
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    // With tracking on, a scroll bar reports its value while being dragged, not just on release.
    QVERIFY(view.horizontalScrollBar()->hasTracking());
    QVERIFY(view.verticalScrollBar()->hasTracking());

    // No zoom command follows: setPaper() must zoom again by itself in width mode, 1016 / 1123 x
    // 90 = 81.4.
    view.setPaper(kA4L, kA4W);  // A4 landscape, still in width mode
    QCOMPARE(view.zoom(), 81);
}

void tst_Zoom::viewZoomsAgainWhenResized_data() {
    QTest::addColumn<int>("mode");  // 0 width, 1 fit, 2 fixed
    QTest::addColumn<QSize>("resized");
    QTest::addColumn<int>("expected");
    QTest::newRow("width mode follows") << 0 << QSize(500, 700) << 55;  // 500/816*90 = 55.1
    QTest::newRow("fit mode follows") << 1 << QSize(1016, 400) << 36;   // 400/1056*95 = 36.0
    QTest::newRow("fixed mode keeps") << 2 << QSize(500, 400) << 100;
}

// The zoom before the resize differs from the expected one in the two following modes: width goes
// from 112 to 55, fit from 63 to 36. An ignored resize therefore fails.
void tst_Zoom::viewZoomsAgainWhenResized() {
    QFETCH(int, mode);
    QFETCH(QSize, resized);
    QFETCH(int, expected);
    ViewHost host;
    TQRPreview& view = host.view;
    view.setPaper(kLetterW, kLetterL);
    view.resize(1016, 700);
    QVERIFY(host.showAndWait());
    if (mode == 0) view.zoomToWidth();
    if (mode == 1) view.zoomToFit();
    if (mode == 2) view.zoomTo100();

    view.resize(resized);
    // Confirms that no minimum size held the view back, as the expected zoom is worked out from
    // this size.
    QCOMPARE(view.size(), resized);
    QCOMPARE(view.zoom(), expected);
    // The expected size and place come from the zoom functions, which have their own fixed-number
    // tests above. setResolution() is not called here, so the view's own resolution has to be 96
    // for this to hold.
    const QSize picture = zoom::pictureSize(kLetterW, kLetterL, expected, 96);
    QCOMPARE(view.pictureSize(), picture);
    QCOMPARE(view.picturePosition(), zoom::picturePlace(resized, picture));
}

void tst_Zoom::viewTooNarrowKeepsZoom() {
    ViewHost host;
    TQRPreview& view = host.view;
    view.setPaper(kLetterW, kLetterL);
    view.resize(1016, 700);
    QVERIFY(host.showAndWait());
    view.zoomToWidth();
    QCOMPARE(view.zoom(), 112);

    view.resize(13, 700);  // 13/816*90 = 1.4: below 2
    QCOMPARE(view.width(), 13);
    QCOMPARE(view.zoom(), 112);
    // A rejected zoom must not drop the mode, or the view would stay at 112 when it grows again.
    QCOMPARE(view.mode(), zoom::Mode::Width);
    // The explicit command follows the same limit as a resize and leaves 112 in place.
    view.zoomToWidth();
    QCOMPARE(view.zoom(), 112);

    // One pixel more gives 1.54, rounded to 2, which is accepted. It happens without a new
    // command, so width mode was still on.
    view.resize(14, 700);
    QCOMPARE(view.width(), 14);
    QCOMPARE(view.zoom(), 2);
}

void tst_Zoom::zoomCommandsScrollHome() {
    ViewHost host;
    TQRPreview& view = host.view;
    view.setPaper(kLetterW, kLetterL);
    view.resize(400, 300);
    QVERIFY(host.showAndWait());
    view.zoomTo100();
    // At 100 the picture is 820 x 1060 in a 400 x 300 view. Both bars need a range first, as
    // setValue() would otherwise be clamped to 0.
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);
    QVERIFY(view.verticalScrollBar()->maximum() > 0);
    view.horizontalScrollBar()->setValue(100);
    view.verticalScrollBar()->setValue(200);
    // The height decides here: 300 / 1056 x 95 = 27, a picture of 224 x 289.
    view.zoomToFit();
    QCOMPARE(view.horizontalScrollBar()->value(), 0);
    QCOMPARE(view.verticalScrollBar()->value(), 0);

    // Back to 100 so that the vertical bar can move again. The zoom then stays the same, so it is
    // showPage() itself that must send the bar home.
    view.zoomTo100();
    view.verticalScrollBar()->setValue(200);
    view.showPage(1, boxPage(QSize(816, 1056), QRect(0, 0, 1, 1)));
    QCOMPARE(view.verticalScrollBar()->value(), 0);
}

void tst_Zoom::viewDrawsPageAtItsPlace() {
    ViewHost host;
    TQRPreview& view = host.view;
    view.setPaper(kLetterW, kLetterL);
    view.resize(1016, 700);
    QVERIFY(host.showAndWait());
    view.zoomToWidth();  // 112: picture 918 x 1187 at x 49
    // A box at the page's centre column, 8 px wide.
    view.showPage(1, boxPage(QSize(816, 1056), QRect(404, 100, 8, 50)));

    // The canvas has the viewport's size, so image coordinates are viewport coordinates and can be
    // compared with the picture's place directly.
    QImage image = canvas(view.viewport()->size(), 96);
    view.viewport()->render(&image);
    // The outline's left edge at the picture's left edge, its right edge at X - 3.
    const auto [first, last] = blackSpanInRow(image, 0);
    QCOMPARE(first, 49);
    QCOMPARE(last, 49 + 918 - 3);
    QVERIFY(black(image, 49, 300));
    QVERIFY(black(image, 49 + 918 - 3, 300));
    QVERIFY(black(image, 49 + 918 - 1, 300));  // shadow
    const QRgb background = view.viewport()->palette().color(QPalette::Dark).rgb();
    QCOMPARE(image.pixel(48, 300), background);
    // Columns 48 and 967 are the first ones outside the picture on either side.
    QCOMPARE(image.pixel(49 + 918, 300), background);
    // The box, stretched by 918 / 816 = 1.125 across and 1187 / 1056 down: columns from
    // 49 + 404 x 1.125 = 503.5 to 49 + 412 x 1.125 = 512.5, rows from 112.4 to 168.6.
    int boxLeft = -1, boxRight = -1;
    // The scan starts and ends inside the page, clear of the outline at 49 and 964 and of the
    // shadow, so any black found in row 150 belongs to the box.
    for (int x = 60; x < 900; ++x)
        if (black(image, x, 150)) {
            if (boxLeft < 0) boxLeft = x;
            boxRight = x;
        }
    // The edges fall between pixels, at 503.5 and 512.5, so one pixel either way is allowed.
    QVERIFY2(qAbs(boxLeft - 504) <= 1, qPrintable(QString::number(boxLeft)));
    QVERIFY2(qAbs(boxRight - 512) <= 1, qPrintable(QString::number(boxRight)));
    int boxTop = -1, boxBottom = -1;
    // Starts below the outline in row 0. Column 507 lies well inside the box, and 600 is past its
    // foot at 168.6.
    for (int y = 2; y < 600; ++y)
        if (black(image, 507, y)) {
            if (boxTop < 0) boxTop = y;
            boxBottom = y;
        }
    QVERIFY2(qAbs(boxTop - 112) <= 1, qPrintable(QString::number(boxTop)));
    QVERIFY2(qAbs(boxBottom - 168) <= 1, qPrintable(QString::number(boxBottom)));
}

void tst_Zoom::viewDrawsNothingWithoutPage() {
    ViewHost host;
    TQRPreview& view = host.view;
    view.setPaper(kLetterW, kLetterL);
    view.resize(600, 400);
    QVERIFY(host.showAndWait());
    view.zoomToWidth();
    QImage image = canvas(view.viewport()->size(), 96);
    image.fill(Qt::red);
    view.viewport()->render(&image);
    const QRgb background = image.pixel(0, 0);
    // A sample every 7 px is enough: a page drawn here would be 543 px wide at x 28, and its white
    // area would cover many samples.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) QCOMPARE(image.pixel(x, y), background);
    QVERIFY(background != qRgb(255, 255, 255));
    QVERIFY(background != qRgb(0, 0, 0));
}

// The picture size is asked for in pixels, so the same pixels must come out whatever resolution
// the target reports.
void tst_Zoom::pageDrawing_data() {
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi target") << 96;
    QTest::newRow("72 dpi target") << 72;
    QTest::newRow("300 dpi target") << 300;
}

void tst_Zoom::pageDrawing() {
    QFETCH(int, dpi);
    // A 102 x 52 px page drawn as a 204 x 104 picture: twice its size, exactly.
    const PagePicture page = boxPage(QSize(102, 52), QRect(10, 10, 20, 10));
    // The page is stretched over the full picture, outline and shadow included: 10 x 204 / 102 =
    // 20. Fitting it into the white 200 px would give 19.6. The whole factor of 2 keeps edges on
    // pixel borders, so exact colours can be tested.
    const int X = 204, Y = 104;
    QImage image = canvas(QSize(X + 10, Y + 10), dpi);
    QPainter painter(&image);
    // Leaves a 5 px margin all round to catch drawing outside the picture, and checks that the
    // drawing respects a shift already set on the painter.
    painter.translate(5, 5);
    drawPreviewPage(painter, page, QSize(X, Y));
    // The painter must finish before the pixels are read.
    painter.end();
    // Turns picture coordinates into image coordinates by adding the margin.
    const auto at = [&](int x, int y) { return QPoint(x + 5, y + 5); };
    const auto isBlack = [&](int x, int y) { return black(image, at(x, y).x(), at(x, y).y()); };
    const auto isWhite = [&](int x, int y) { return white(image, at(x, y).x(), at(x, y).y()); };

    // The box lands at twice its place: columns 20 to 59, rows 20 to 39.
    QVERIFY(isBlack(20, 20) && isBlack(59, 39) && isBlack(20, 39) && isBlack(59, 20));
    // The box ends are inclusive, so 19 and 60 across and 19 and 40 down are the first pixels
    // outside it, where the white paper must show.
    QVERIFY(isWhite(19, 30) && isWhite(60, 30) && isWhite(40, 19) && isWhite(40, 40));

    // Outline through (0, 0), (0, Y - 3), (X - 3, Y - 3), (X - 3, 0).
    for (int x = 0; x <= X - 3; ++x)
        QVERIFY2(isBlack(x, 0) && isBlack(x, Y - 3), qPrintable(QString::number(x)));
    for (int y = 0; y <= Y - 3; ++y)
        QVERIFY2(isBlack(0, y) && isBlack(X - 3, y), qPrintable(QString::number(y)));
    // White from (1, 1) to (X - 4, Y - 4).
    QVERIFY(isWhite(1, 1) && isWhite(X - 4, Y - 4) && isWhite(X - 4, 1) && isWhite(1, Y - 4));
    // Shadow strips: columns X - 2 and X - 1 from row 2, rows Y - 2 and Y - 1 from column 2.
    for (int y = 2; y < Y; ++y) QVERIFY(isBlack(X - 2, y) && isBlack(X - 1, y));
    // The strips start at 2, not 0, which sets the shadow off to the lower right and leaves two
    // corners bare.
    for (int x = 2; x < X; ++x) QVERIFY(isBlack(x, Y - 2) && isBlack(x, Y - 1));
    // The corners the shadow leaves out show the page picture's own (empty) paper: nothing.
    QCOMPARE(image.pixel(at(X - 2, 0)), kBackground);
    QCOMPARE(image.pixel(at(X - 1, 1)), kBackground);
    QCOMPARE(image.pixel(at(0, Y - 2)), kBackground);
    QCOMPARE(image.pixel(at(1, Y - 1)), kBackground);
    // Nothing outside the picture.
    QCOMPARE(image.pixel(at(X, Y / 2)), kBackground);
    QCOMPARE(image.pixel(at(X / 2, Y)), kBackground);
    QCOMPARE(image.pixel(at(-1, Y / 2)), kBackground);
}

// Supplies main() with an application object, which the widgets need. The moc file has to follow
// the class, as its Q_OBJECT sits in this source file and not in a header.
QTEST_MAIN(tst_Zoom)
#include "tst_zoom.moc"
