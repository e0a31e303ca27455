/*
 * Checks how reports are composed into pages, by reading back the pixels, page counts and calls
 * that a run leaves behind. The fit and margin rules are tested on plain numbers, the rest on
 * three stored forms whose title and detail bands are filled with known colours. initTestCase
 * renders those forms once at 96 and 600 dpi, and the tests that only look at bands share these
 * images by index. Tests that change a report, or watch a run being stopped, failing or refused,
 * load a copy of their own. Positions are in tenths of a millimetre from the paper's corner, so a
 * device pixel is tenths * dpi / 254, rounded.
 */
#include <QtTest>
#include <atomic>
#include <thread>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "RenderHelpers.h"
#include "report/Measures.h"
#include "report/ReportComposer.h"

namespace {

// Band fills in colours of their own, so that each band's area can be read off the page.
const QColor kTitleColor(255, 0, 0);
const QColor kDetailColor(0, 0, 255);

// TColor keeps red in the lowest byte and blue in the third, the reverse of QRgb. Pure red becomes
// 0x0000FF and pure blue 0xFF0000, so passing QColor::rgb() straight on would swap the two band
// colours.
TColor toTColor(QColor color) {
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// Both bands are dereferenced unchecked, so the file must describe a form with a title and a
// detail band.
std::unique_ptr<TQuickRep> colouredForm(const QString& file) {
    auto report = loadStoredReport(file);
    report->titleBand()->Color = toTColor(kTitleColor);
    report->detailBand()->Color = toTColor(kDetailColor);
    return report;
}

// The reference points into the report's own items, so it holds only while the report lives and
// its items are not rearranged. A missing name ends the whole program through qFatal, hence no
// caller has to test for null.
const TQRLabel& labelNamed(const TQuickRep& report, const QString& name) {
    const TQRLabel* label = findLabel(report, name);
    if (!label) qFatal("no label %s", qPrintable(name));
    return *label;
}

}  // namespace

// Qt Test runs each private slot as a test, calls initTestCase before the others, and feeds a test
// from the slot of the same name with _data, one run per row.
class tst_composition : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fitTest_data();
    void fitTest();
    void marginsCheck_data();
    void marginsCheck();

    void bandRectangles_data();
    void bandRectangles();
    void stripBetweenTheBandsIsLeftBlank();
    void detailBandCoversTheTitlesLowestRow();
    void printerOffsetsAreSubtracted();

    void pageCounts_data();
    void pageCounts();
    void tallerDetailBandGoesToASecondPage();
    void turnedProgressNotesRunPastThePaper();
    void summaryBandFollowsTheRoundedAdvance();

    void labelsAreFormattedBeforeAnyBand();
    void picturesAndImagesGiveTheSamePixels();
    void linesSurviveAReducedReplay();
    void composingOnAWorkerThread();

    void stopRequestCancelsTheRun();
    void destinationFailureStopsTheRun_data();
    void destinationFailureStopsTheRun();
    void busyReportIsRefused();
    void requestDuringARunLeavesItUndisturbed();

private:
    std::unique_ptr<TQuickRep> prescription_, nursing_, medical_;
    // The position in each vector is the form number that bandRectangles uses: 0, 1 and 2.
    // Changing the order in initTestCase means changing those rows and every fixed index too.
    std::vector<QImage> at96_, at600_;  // prescription, nursing, medical; coloured bands
};

// A failed check here makes Qt Test skip the remaining tests, so they may index the image vectors
// without looking at their size.
void tst_composition::initTestCase() {
    REQUIRE_PINNED_FONTS();
    prescription_ = colouredForm("qPrescricaoMedica.xml");
    nursing_ = colouredForm("QuickRep6.xml");
    medical_ = colouredForm("QuickRep1.xml");
    // Each form must give exactly one page at both resolutions, because only the first page is
    // kept for the later tests.
    for (TQuickRep* report : {prescription_.get(), nursing_.get(), medical_.get()}) {
        RenderedReport low = renderReport(*report, 96);
        RenderedReport high = renderReport(*report, 600);
        QVERIFY(low.result.ok());
        QVERIFY(high.result.ok());
        QCOMPARE(low.pages.size(), std::size_t(1));
        QCOMPARE(high.pages.size(), std::size_t(1));
        at96_.push_back(low.pages.front());
        at600_.push_back(high.pages.front());
    }
}

// The room left is length - bottom margin - current position - footer reserve, for instance 2100 -
// 100 - 164 - 0 = 1836. The band's height is rounded to a whole tenth before it is held against
// that room.
void tst_composition::fitTest_data() {
    QTest::addColumn<double>("extentDown");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("footerReserve");
    QTest::addColumn<double>("bandHeight");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("newPage");
    // Margins of 100 all round.
    QTest::newRow("first band always starts the first page")
        << 2100.0 << 2100.0 << 0.0 << 63.5 << 0 << -1 << true;
    QTest::newRow("first band starts a page even when too tall for any")
        << 2159.0 << 2159.0 << 0.0 << 5000.0 << 0 << -1 << true;
    QTest::newRow("prescription detail fits on rounded heights, 1836 against 1836")
        << 2100.0 << 2100.0 << 0.0 << 1836.208333333333 << 1 << 164 << false;
    // One design pixel is 254 / 96 = 2.6458 tenths, so the height becomes 1838.85, rounds to 1839
    // and exceeds the room of 1836.
    QTest::newRow("one design pixel taller does not fit")
        << 2100.0 << 2100.0 << 0.0 << 1836.208333333333 + 254.0 / 96 << 1 << 164 << true;
    // Together with the next row this tells rounding to even from rounding half up: the latter
    // would make 1836.5 into 1837 and move the band to a new page.
    QTest::newRow("half a tenth rounds to even: 1836.5 is 1836 and fits")
        << 2100.0 << 2100.0 << 0.0 << 1836.5 << 1 << 164 << false;
    QTest::newRow("half a tenth rounds to even: 1837.5 is 1838 and does not")
        << 2100.0 << 2100.0 << 0.0 << 1837.5 << 1 << 164 << true;
    // The reserve of 10 lowers the room from 1836 to 1826, so the band that fitted above no longer
    // does.
    QTest::newRow("a footer reserve takes its room")
        << 2100.0 << 2100.0 << 10.0 << 1836.208333333333 << 1 << 164 << true;
    // An empty page offers 2159 - 100 - 100 = 1959, less than the band's 1968, so a new page would
    // not help. The band stays at 489 although only 1570 are left there.
    QTest::newRow("too tall for an empty page stays where it is")
        << 2159.0 << 2159.0 << 0.0 << 1968.5 << 1 << 489 << false;
    QTest::newRow("a shorter output paper measures the space")
        << 2159.0 << 2100.0 << 0.0 << 1836.208333333333 << 1 << 164 << false;
}

void tst_composition::fitTest() {
    QFETCH(double, extentDown);
    QFETCH(double, length);
    QFETCH(double, footerReserve);
    QFETCH(double, bandHeight);
    QFETCH(int, pageCount);
    QFETCH(int, current);
    QFETCH(bool, newPage);
    PageGeometry page;
    page.length = length;
    page.topMargin = page.bottomMargin = page.leftMargin = 100;
    page.extentDown = extentDown;
    page.footerReserve = footerReserve;
    QCOMPARE(bandStartsNewPage(page, bandHeight, pageCount, current), newPage);
}

// Margins are judged in pairs against a page of 2970 by 2100. A pair whose sum exceeds the page's
// extent is set to zero on both sides, and the other pair is left alone.
void tst_composition::marginsCheck_data() {
    QTest::addColumn<QList<double>>("margins");  // left, right, top, bottom
    QTest::addColumn<QList<double>>("checked");
    QTest::addColumn<bool>("changed");
    // Margins within the page must come back unaltered and be reported as unchanged.
    QTest::newRow("the forms' margins stay")
        << QList<double>{100, 100, 100, 100} << QList<double>{100, 100, 100, 100} << false;
    // 2000 + 1000 = 3000 is more than the 2970 across, so left and right both go to 0 while top
    // and bottom keep their 100.
    QTest::newRow("no room across")
        << QList<double>{2000, 1000, 100, 100} << QList<double>{0, 0, 100, 100} << true;
    QTest::newRow("no room down") << QList<double>{100, 100, 1500, 700}
                                  << QList<double>{100, 100, 0, 0} << true;
    // 2000 + 970 = 2970 and 1050 + 1050 = 2100 leave a room of 0 in both directions. Only a
    // negative room clears margins, so this row guards the boundary of the comparison.
    QTest::newRow("exactly no room is still room")
        << QList<double>{2000, 970, 1050, 1050} << QList<double>{2000, 970, 1050, 1050} << false;
}

void tst_composition::marginsCheck() {
    QFETCH(QList<double>, margins);
    QFETCH(QList<double>, checked);
    QFETCH(bool, changed);
    TQRPage page;
    page.setPaperSize(TQRPaperSize::A4);
    page.setOrientation(TPrinterOrientation::poLandscape);  // 2970 x 2100
    page.LeftMargin = margins[0];
    page.RightMargin = margins[1];
    page.TopMargin = margins[2];
    page.BottomMargin = margins[3];
    // checkMargins corrects the page in place and returns whether it did, so the margins can be
    // read back only after this call.
    QCOMPARE(checkMargins(page), changed);
    QCOMPARE((QList<double>{page.LeftMargin, page.RightMargin, page.TopMargin, page.BottomMargin}),
             checked);
}

// Expected edges are rounded one by one. The prescription's title band ends at 163.5 tenths, which
// is 61.8 or pixel 62 at 96 dpi, and 386.2 or pixel 386 at 600 dpi.
void tst_composition::bandRectangles_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QRect>("title");  // device rectangles, right and bottom excluded
    QTest::addColumn<QRect>("detail");
    // Takes the two corners with the far one excluded, whereas QRect::right() and bottom() name
    // the last pixel inside. An area from 38 to 62 thus has a height of 24 and a bottom() of 61.
    auto area = [](int x0, int y0, int x1, int y1) { return QRect(x0, y0, x1 - x0, y1 - y0); };
    QTest::newRow("prescription, page picture")
        << 0 << 96 << area(38, 38, 1085, 62) << area(38, 62, 1085, 756);
    // The detail band starts at 164 tenths, pixel 387, one row below the title's excluded edge of
    // 386. At 96 dpi both edges round to 62, so the bands touch there.
    QTest::newRow("prescription, 600 dpi")
        << 0 << 600 << area(236, 236, 6780, 386) << area(236, 387, 6780, 4725);
    QTest::newRow("nursing notes, page picture")
        << 1 << 96 << area(38, 38, 778, 185) << area(38, 185, 778, 929);
    QTest::newRow("nursing notes, 600 dpi")
        << 1 << 600 << area(236, 236, 4861, 1155) << area(236, 1155, 4861, 5805);
    QTest::newRow("medical notes, page picture")
        << 2 << 96 << area(38, 38, 778, 185) << area(38, 185, 778, 929);
    QTest::newRow("medical notes, 600 dpi")
        << 2 << 600 << area(236, 236, 4861, 1155) << area(236, 1155, 4861, 5805);
}

void tst_composition::bandRectangles() {
    QFETCH(int, form);
    QFETCH(int, dpi);
    QFETCH(QRect, title);
    QFETCH(QRect, detail);
    // The rows use only 96 and 600 dpi; a row with some other resolution would silently be
    // compared with the 600 dpi image.
    const QImage& page = dpi == 96 ? at96_[form] : at600_[form];
    QCOMPARE(colorBounds(page, kTitleColor), title);
    QCOMPARE(colorBounds(page, kDetailColor), detail);
    // The fill reaches each corner of its area.
    for (const QRect& r : {title, detail}) {
        const QColor color = r == title ? kTitleColor : kDetailColor;
        QVERIFY(hasColor(page, r.left(), r.top() + 1, color));
        QVERIFY(hasColor(page, r.right(), r.bottom(), color));
    }
}

void tst_composition::stripBetweenTheBandsIsLeftBlank() {
    // At 600 dpi the half-tenth between the title band (to 163.5) and the detail band (from
    // 164) is a row of its own, which neither band fills.
    QVERIFY(rowAllWhite(at600_[0], 386, 236, 6779));
    // The rows on either side carry their band's colour, which shows that the blank strip is
    // exactly one row high.
    QVERIFY(hasColor(at600_[0], 236, 385, kTitleColor));
    QVERIFY(hasColor(at600_[0], 236, 387, kDetailColor));
}

void tst_composition::detailBandCoversTheTitlesLowestRow() {
    // The centred title of the progress notes reaches one design pixel below its band; the
    // detail band, filled after it, covers that row.
    for (const TQuickRep* report : {nursing_.get(), medical_.get()}) {
        const QImage& page = report == nursing_.get() ? at96_[1] : at96_[2];
        const TQRLabel& title =
            labelNamed(*report, report == nursing_.get() ? "qrlTipo" : "QRLabel9");
        // This must be the mapping the 96 dpi images were rendered with, otherwise the computed
        // columns and rows would not match their pixels.
        const DeviceMapping mapping = DeviceMapping::forPicture(96);
        const int x0 = mapping.x(100 + title.Size.Left);
        const int x1 = mapping.x(100 + title.Size.Left + title.Size.Width);
        // 186 is the excluded lower edge, so the label's box reaches through row 185. The title
        // band itself ends at 185, excluded, which makes row 185 the one where box and detail band
        // overlap.
        QCOMPARE(mapping.y(100 + title.Size.Top + title.Size.Height), 186);
        for (int x = x0; x < x1; ++x) {
            QVERIFY2(hasColor(page, x, 185, kDetailColor), qPrintable(QString::number(x)));
            QVERIFY(!hasColor(page, x, 184, kTitleColor));  // the label's box, not the band
        }
    }
}

void tst_composition::printerOffsetsAreSubtracted() {
    auto report = colouredForm("qPrescricaoMedica.xml");
    // A printer at 300 dpi whose printable area begins 4 mm from the paper's corner.
    const RenderedReport printed = renderReport(*report, 300, 40, 40);
    QVERIFY(printed.result.ok());
    QCOMPARE(printed.pages.size(), std::size_t(1));
    // Title band x 100 to 2870.1875, y 100 to 163.5, less 40 each way, at 300/254.
    QCOMPARE(colorBounds(printed.pages[0], kTitleColor), QRect(QPoint(71, 71), QPoint(3342, 145)));
    const RenderedReport plain = renderReport(*report, 300);
    // Without offsets the same band lies 47 pixels further right and down at every edge, which is
    // 40 * 300 / 254 = 47.2 rounded.
    QCOMPARE(colorBounds(plain.pages[0], kTitleColor), QRect(QPoint(118, 118), QPoint(3389, 192)));
}

// Turning a form must not add a page, even where its detail band runs past the paper's lower edge.
void tst_composition::pageCounts_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("turn");
    QTest::addColumn<bool>("printIfEmpty");
    QTest::addColumn<int>("pages");
    QTest::newRow("prescription") << "qPrescricaoMedica.xml" << false << true << 1;
    QTest::newRow("nursing notes") << "QuickRep6.xml" << false << true << 1;
    QTest::newRow("medical notes") << "QuickRep1.xml" << false << true << 1;
    QTest::newRow("prescription turned to portrait")
        << "qPrescricaoMedica.xml" << true << true << 1;
    QTest::newRow("nursing notes turned to landscape") << "QuickRep6.xml" << true << true << 1;
    QTest::newRow("medical notes turned to landscape") << "QuickRep1.xml" << true << true << 1;
    // With PrintIfEmpty off the run succeeds with no page at all, and the document is still begun
    // and ended once.
    QTest::newRow("nothing printed when empty") << "QuickRep6.xml" << false << false << 0;
}

void tst_composition::pageCounts() {
    QFETCH(QString, file);
    QFETCH(bool, turn);
    QFETCH(bool, printIfEmpty);
    QFETCH(int, pages);
    auto report = loadStoredReport(file);
    if (turn)
        report->setOrientation(report->Page.orientation() == TPrinterOrientation::poPortrait
                                   ? TPrinterOrientation::poLandscape
                                   : TPrinterOrientation::poPortrait);
    // Has to be set before the run, since composeReport reads the report as it stands when called.
    report->PrintIfEmpty = printIfEmpty;
    ImagePageDestination destination(formPaper(*report), DeviceMapping::forPicture(96));
    const CompositionResult result = composeReport(*report, destination, formPaper(*report));
    QVERIFY(result.ok());
    QVERIFY(!result.cancelled);
    QCOMPARE(result.pageCount, pages);
    QCOMPARE(static_cast<int>(destination.pages.size()), pages);
    QCOMPARE(destination.beginCalls, 1);
    QCOMPARE(destination.endCalls, 1);
    QVERIFY(!report->isBusy());
}

// One design pixel more turns the detail height from 1836.2 into 1838.9 tenths, above the room of
// 1836 below the title band. An empty page can hold it, so the band moves on whole and is not
// split.
void tst_composition::tallerDetailBandGoesToASecondPage() {
    auto report = colouredForm("qPrescricaoMedica.xml");
    report->detailBand()->Size.Height += 254.0 / 96.0;  // 695 design pixels
    const RenderedReport rendered = renderReport(*report, 96);
    QVERIFY(rendered.result.ok());
    QCOMPARE(rendered.result.pageCount, 2);
    QCOMPARE(rendered.pages.size(), std::size_t(2));
    QCOMPARE(colorBounds(rendered.pages[0], kTitleColor), QRect(QPoint(38, 38), QPoint(1084, 61)));
    QVERIFY(colorBounds(rendered.pages[0], kDetailColor).isNull());
    // On the new page the detail band starts at the top margin: 100 to 1939.854167.
    QVERIFY(colorBounds(rendered.pages[1], kTitleColor).isNull());
    QCOMPARE(colorBounds(rendered.pages[1], kDetailColor),
             QRect(QPoint(38, 38), QPoint(1084, 732)));
}

// The page is 2159 tenths high, and the detail band of 1968.5 is taller than the 1959 an empty
// page offers. A new page would not help, so it is printed below the title at 489.
void tst_composition::turnedProgressNotesRunPastThePaper() {
    auto report = colouredForm("QuickRep6.xml");
    report->setOrientation(TPrinterOrientation::poLandscape);
    const RenderedReport rendered = renderReport(*report, 96);
    QVERIFY(rendered.result.ok());
    QCOMPARE(rendered.pages.size(), std::size_t(1));
    const QImage& page = rendered.pages[0];
    QCOMPARE(page.size(), QSize(1056, 816));
    // Title band x 100 to 100 + 2592.916667 wide, as derived again for the turned page.
    QCOMPARE(colorBounds(page, kTitleColor), QRect(QPoint(38, 38), QPoint(1017, 184)));
    // The detail band, placed right below, is cut off only by the paper's lower edge.
    QCOMPARE(colorBounds(page, kDetailColor), QRect(QPoint(38, 185), QPoint(1017, 815)));
}

void tst_composition::summaryBandFollowsTheRoundedAdvance() {
    // The detail band of the progress notes (1968.5 tall, from 489) advances the position by
    // 1968, halves to even, so a summary band printed next starts at 2457, not 2458.
    auto report = colouredForm("QuickRep6.xml");
    // An empty list of names removes every item from the bands, so no label hides part of the
    // fills that are measured below.
    keepOnlyItems(*report, {});
    TQRBand summary;
    summary.BandType = TQRBandType::rbSummary;
    summary.Size.Height = 50;
    const QColor green(0, 255, 0);
    summary.Color = toTColor(green);
    // The band is copied in here, so its height and colour must be set before. The insertion can
    // also move the other bands, which makes earlier pointers to them invalid.
    report->Bands.insert(report->Bands.begin(), summary);  // the kind decides, not the order
    // Run after the insertion so that the new band is included in the derivation.
    report->deriveDesignValues();
    const RenderedReport rendered = renderReport(*report, 600);
    QCOMPARE(rendered.pages.size(), std::size_t(1));
    const QImage& page = rendered.pages[0];
    // 2457 * 600 / 254 = 5803.9 gives 5804, where 2458 would give 5806. The lower edge at 2457 +
    // 50 = 2507 gives 5922, excluded.
    QCOMPARE(colorBounds(page, green), QRect(QPoint(236, 5804), QPoint(4860, 5921)));
    // The summary covers the detail band's last row, 2457 to 2457.5.
    QCOMPARE(colorBounds(page, kDetailColor), QRect(QPoint(236, 1155), QPoint(4860, 5803)));
}

// The width is sampled in the destination's new-page callback, before a band is printed. If labels
// were only measured as their band came up, the callback would still see the width from before the
// caption changed.
void tst_composition::labelsAreFormattedBeforeAnyBand() {
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    TQRLabel* label = nullptr;
    for (TQRItem& item : report->detailBand()->Items)
        if (auto* l = std::get_if<TQRLabel>(&item); l && l->Name == u"QRLabel432") label = l;
    // The pointer leads into the detail band's items, and the callback uses it during the run, so
    // nothing may add or remove items from here on.
    QVERIFY(label);
    label->Caption = QStringLiteral("Prontuario:");  // 11 characters: 89 design pixels
    ImagePageDestination destination(formPaper(*report), DeviceMapping::forPicture(96));
    int widthWhenThePageOpened = 0;
    destination.onNewPage = [&](int) { widthWhenThePageOpened = label->Bounds.Width; };
    QVERIFY(composeReport(*report, destination, formPaper(*report)).ok());
    QCOMPARE(widthWhenThePageOpened, 89);
    // The run writes the measured width back in tenths as well: 89 * 254 / 96 = 235.48.
    QCOMPARE(label->Size.Width, 89 * 254.0 / 96.0);
}

// Holds the preview's way, recording a page and replaying it, to the same pixels as painting
// directly. Whole images are compared, so a single deviating pixel fails the form named in the
// message.
void tst_composition::picturesAndImagesGiveTheSamePixels() {
    for (const char* file : {"qPrescricaoMedica.xml", "QuickRep6.xml", "QuickRep1.xml"}) {
        auto report = loadStoredReport(file);
        const RenderedReport direct = renderReport(*report, 96);
        const RenderedReport replayed = renderThroughPictures(*report, 96);
        QCOMPARE(replayed.pages.size(), std::size_t(1));
        QCOMPARE(replayed.pages[0].size(), direct.pages[0].size());
        QVERIFY2(replayed.pages[0] == direct.pages[0], file);
    }
}

void tst_composition::linesSurviveAReducedReplay() {
    // A preview shows its page pictures scaled; at half size every line of the prescription's
    // grid is still there, one pixel strong.
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    // Keeps the recorded drawings alive, since the replay below reads them from this object.
    PicturePageDestination pictures(formPaper(*report), 96);
    QVERIFY(composeReport(*report, pictures, formPaper(*report)).ok());
    // Half the 96 dpi page in each direction. The resolution set below stays at 96 dpi, so the
    // reduction comes from the painter's scale alone.
    QImage half(562, 397, QImage::Format_RGB32);
    half.fill(Qt::white);
    half.setDotsPerMeterX(qRound(96 / 0.0254));
    half.setDotsPerMeterY(qRound(96 / 0.0254));
    QPainter painter(&half);
    painter.scale(0.5, 0.5);
    pagedrawing::replay(painter, *pictures.pages().front().drawing);
    painter.end();
    // Rows of the horizontal grid lines on the full-size page. Halved, an odd one falls between
    // two pixels, 253 becoming 126.5, so the check accepts a black pixel at 126 or one row to
    // either side.
    const QVector<int> rows{253, 274, 297, 320, 343, 364, 387, 410, 433, 454, 477, 500,
                            523, 544, 567, 590, 613, 636, 657, 680, 703, 725, 747};
    // 38 is the left margin in pixels. Columns 338 and 688 lie between the column lines listed
    // below, so those lines cannot pass for a horizontal one.
    for (int x : {(300 + 38) / 2, (650 + 38) / 2})
        for (int row : rows) {
            const int y = row / 2;
            QVERIFY2(isBlack(half, x, y - 1) || isBlack(half, x, y) || isBlack(half, x, y + 1),
                     qPrintable(QString::number(row)));
        }
    // And so do the column lines, across the grid.
    for (int column : {102, 138, 167, 509, 542, 571, 805, 998}) {
        // Row 400 lies between the grid lines at 387 and 410, so after halving neither of them can
        // blacken the pixels looked at here.
        const int x = column / 2;
        QVERIFY(isBlack(half, x - 1, 400 / 2) || isBlack(half, x, 400 / 2) ||
                isBlack(half, x + 1, 400 / 2));
    }
}

// The two runs follow one another and share the report: the first is finished before the thread
// starts, and join() comes before the result is read. Running them at once would get one of them
// refused as busy.
void tst_composition::composingOnAWorkerThread() {
    auto report = loadStoredReport("QuickRep1.xml");
    const RenderedReport onThisThread = renderReport(*report, 96);
    RenderedReport onWorker;
    std::thread worker([&] { onWorker = renderThroughPictures(*report, 96); });
    worker.join();
    QVERIFY(onWorker.result.ok());
    QCOMPARE(onWorker.pages.size(), std::size_t(1));
    QVERIFY(onWorker.pages[0] == onThisThread.pages[0]);
}

// The flag is already set when the run starts. Cancelling counts as neither a failure nor a
// refusal: the error stays empty, the document is ended once with the cancelled mark, and the
// report is freed.
void tst_composition::stopRequestCancelsTheRun() {
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    const std::atomic<bool> stop{true};
    ImagePageDestination images(formPaper(*report), DeviceMapping::forPicture(96));
    const CompositionResult result = composeReport(*report, images, formPaper(*report), &stop);
    QVERIFY(result.cancelled);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(images.endCalls, 1);
    QVERIFY(images.endedCancelled);
    QVERIFY(!report->isBusy());

    // The preview's pictures of a cancelled run are dropped.
    PicturePageDestination pictures(formPaper(*report), 96);
    QVERIFY(composeReport(*report, pictures, formPaper(*report), &stop).cancelled);
    QVERIFY(pictures.pages().empty());

    // A flag that stays false must not disturb the run. The same destination is used again, so a
    // count of 1 also shows that nothing was left over from the cancelled run.
    const std::atomic<bool> go{false};
    QVERIFY(!composeReport(*report, pictures, formPaper(*report), &go).cancelled);
    QCOMPARE(pictures.pages().size(), std::size_t(1));
}

// keptPages counts the pages the destination holds after the failure. A page that cannot open is
// not among them, whereas the one whose painter is dead was already opened and counts.
void tst_composition::destinationFailureStopsTheRun_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("keptPages");
    QTest::addColumn<QString>("message");
    QTest::newRow("document cannot begin") << "begin" << 0 << "begin refused";
    QTest::newRow("first page cannot open") << "page 1" << 0 << "out of paper";
    QTest::newRow("second page cannot open") << "page 2" << 1 << "out of paper";
    QTest::newRow("document cannot end") << "end" << 2 << "end refused";
    QTest::newRow("second page's painter dead") << "dead 2" << 2 << "The page could not be started";
}

void tst_composition::destinationFailureStopsTheRun() {
    QFETCH(QString, failure);
    QFETCH(int, keptPages);
    QFETCH(QString, message);
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    // The second page is needed by the rows that fail on page 2 and by the one that expects two
    // pages when the end fails.
    report->detailBand()->Size.Height += 254.0 / 96.0;  // two pages
    ImagePageDestination destination(formPaper(*report), DeviceMapping::forPicture(96));
    destination.failBegin = failure == u"begin";
    destination.failEnd = failure == u"end";
    // Pages are numbered from 1, so 0 switches the failure off for the rows that test something
    // else.
    destination.failAtPage = failure == u"page 1" ? 1 : (failure == u"page 2" ? 2 : 0);
    destination.endAtPage = failure == u"dead 2" ? 2 : 0;
    const CompositionResult result = composeReport(*report, destination, formPaper(*report));
    QVERIFY(!result.ok());
    QCOMPARE(result.error, message);
    QCOMPARE(static_cast<int>(destination.pages.size()), keptPages);
    // A document that began is ended with the pages so far; the report is free again.
    QCOMPARE(destination.endCalls, failure == u"begin" ? 0 : 1);
    QVERIFY(!destination.endedCancelled);
    QVERIFY(!report->isBusy());
}

// A refused request must leave the busy mark alone, because it belongs to whoever set it. Only
// markFree by that holder makes the next run possible, and that run clears its own mark.
void tst_composition::busyReportIsRefused() {
    auto report = loadStoredReport("QuickRep6.xml");
    QVERIFY(report->tryMarkBusy());
    ImagePageDestination destination(formPaper(*report), DeviceMapping::forPicture(96));
    const CompositionResult refused = composeReport(*report, destination, formPaper(*report));
    QVERIFY(refused.refused);
    QVERIFY(!refused.ok());
    // The refusal comes before the destination is touched, so no document is begun.
    QCOMPARE(destination.beginCalls, 0);
    QVERIFY(report->isBusy());  // still the holder's
    report->markFree();

    const CompositionResult done = composeReport(*report, destination, formPaper(*report));
    QVERIFY(done.ok());
    QCOMPARE(done.pageCount, 1);
    QVERIFY(!report->isBusy());
}

void tst_composition::requestDuringARunLeavesItUndisturbed() {
    auto report = loadStoredReport("QuickRep6.xml");
    ImagePageDestination first(formPaper(*report), DeviceMapping::forPicture(96));
    ImagePageDestination second(formPaper(*report), DeviceMapping::forPicture(96));
    CompositionResult nested;
    // Asks for a second run of the same report from inside the first, at the moment a page opens
    // and the report is marked busy. The nested request is refused at once instead of waiting,
    // which on one thread would never end.
    first.onNewPage = [&](int) { nested = composeReport(*report, second, formPaper(*report)); };
    const CompositionResult result = composeReport(*report, first, formPaper(*report));
    QVERIFY(nested.refused);
    QCOMPARE(second.beginCalls, 0);
    QVERIFY(result.ok());
    QCOMPARE(first.pages.size(), std::size_t(1));
    // The reference comes from a freshly loaded report, so changes made to the first one by the
    // nested request would show up as differing pixels.
    QVERIFY(first.pages[0] == renderReport(*loadStoredReport("QuickRep6.xml"), 96).pages[0]);
}

// Creates the application object before any test runs, which the text drawing depends on. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(tst_composition)
#include "tst_composition.moc"
