#include <QGuiApplication>
#include <QScreen>
#include <QtTest>
#include <map>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "RenderHelpers.h"
#include "report/Measures.h"

// The three forms composed and drawn, read back pixel by pixel: on the page picture at 96 per
// inch and on a 600 dpi printer page whose printable corner is the paper's.
//
// Positions quoted in design pixels are from the detail band's corner; on the page picture the
// prescription's detail band lies at columns +38 and rows +62, the progress notes' at +38, +185.

namespace {

// A device row or column at a resolution, computed apart from the code under test.
int device(double tenths, double dpi) {
    return static_cast<int>(std::nearbyint(tenths * dpi / 254));
}
double tenths(double px) { return px * 254 / 96; }

// The prescription's detail band origin, and the progress notes' title and detail band origins.
constexpr double kPrescriptionDetailY = 164;
constexpr double kNotesDetailY = 489;
constexpr double kLeft = 100;

struct Edge {
    int boxPx;   // the box edge, design pixels from the detail band's top
    bool lower;  // a lower edge lies on the row just inside its box
};

// The 23 row lines of the prescription's grid: which edge of which box shows, in drawing order.
const std::vector<Edge> kGridLines{
    {191, false}, {212, false}, {236, true},  {258, false}, {281, false}, {302, false},
    {325, false}, {348, false}, {371, false}, {392, false}, {416, true},  {438, false},
    {461, false}, {482, false}, {505, false}, {528, false}, {552, true},  {575, true},
    {596, true},  {618, false}, {642, true},  {664, true},  {686, true}};

int gridRow(const Edge& edge, double dpi) {
    return device(kPrescriptionDetailY + tenths(edge.boxPx), dpi) - (edge.lower ? 1 : 0);
}

// Column lines of the prescription: left, top and height in design pixels, 1 wide.
struct ColumnLine {
    int left, top, height;
};
const std::vector<ColumnLine> kColumnLines{{64, 169, 517},  {100, 168, 517}, {471, 169, 517},
                                           {129, 168, 517}, {504, 168, 517}, {533, 168, 517},
                                           {767, 169, 517}, {960, 169, 516}};

// Tops of the 29 dotted lines of the progress notes, with the left edge each stores.
std::vector<std::pair<int, int>> dottedLines() {
    std::vector<std::pair<int, int>> lines;
    for (int top = 31; top <= 703; top += 24) {
        const bool leftThree = (top >= 319 && top <= 415) || top >= 463;
        lines.emplace_back(top, leftThree ? 3 : 2);
    }
    return lines;
}

}  // namespace

class tst_forms : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void courierLabelsKeepTheirStoredBoxes();
    void otherFontsFollowTheirStandIns();

    // Prescription.
    void prescriptionRowLinesAtScreenResolution();
    void prescriptionRowLinesAt600();
    void prescriptionColumnLinesRunUnbroken();
    void prescriptionColumnLinesAt600AreNarrowBoxes();
    void prescriptionGridSidesAndOpenHeadingRow();
    void prescriptionBoxesAndCaptions();
    void prescriptionShape142ShowsOnlyInTheMargin();
    void prescriptionShape172_data();
    void prescriptionShape172();

    // Progress notes.
    void notesReportLevelLines_data();
    void notesReportLevelLines();
    void notesDottedLines_data();
    void notesDottedLines();
    void notesDottedLineEnds_data();
    void notesDottedLineEnds();
    void notesVerticalLines_data();
    void notesVerticalLines();
    void notesPensAreOneDevicePixelAt600_data();
    void notesPensAreOneDevicePixelAt600();

private:
    std::unique_ptr<TQuickRep> prescription_, nursing_, medical_;
    std::map<QString, QImage> pages_;  // "form@dpi"
    const QImage& page(const QString& form, int dpi) {
        return pages_.at(form + "@" + QString::number(dpi));
    }
};

void tst_forms::initTestCase() {
    REQUIRE_PINNED_FONTS();
    // Also run on a screen of 144 per inch (tst_forms.cmake), which must change nothing.
    if (qEnvironmentVariableIntValue("QT_FONT_DPI") == 144) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->logicalDotsPerInchY() * screen->devicePixelRatio(), 144.0);
    }
    prescription_ = loadStoredReport("qPrescricaoMedica.xml");
    nursing_ = loadStoredReport("QuickRep6.xml");
    medical_ = loadStoredReport("QuickRep1.xml");
    const std::vector<std::pair<QString, TQuickRep*>> forms{{"prescription", prescription_.get()},
                                                            {"nursing", nursing_.get()},
                                                            {"medical", medical_.get()}};
    for (const auto& [name, report] : forms)
        for (int dpi : {96, 600}) {
            RenderedReport rendered = renderReport(*report, dpi);
            QVERIFY(rendered.result.ok());
            QCOMPARE(rendered.pages.size(), std::size_t(1));
            pages_[name + "@" + QString::number(dpi)] = rendered.pages.front();
        }
    QCOMPARE(page("prescription", 96).size(), QSize(1123, 794));
    QCOMPARE(page("nursing", 96).size(), QSize(816, 1056));
}

void tst_forms::courierLabelsKeepTheirStoredBoxes() {
    // The forms as stored, against the same forms after a run has formatted and drawn them.
    int courier = 0;
    for (const char* file : {"qPrescricaoMedica.xml", "QuickRep6.xml", "QuickRep1.xml"}) {
        const auto stored = loadStoredReport(file);
        const TQuickRep& composed = *(QString(file) == u"qPrescricaoMedica.xml" ? prescription_
                                      : QString(file) == u"QuickRep6.xml"       ? nursing_
                                                                                : medical_);
        for (std::size_t b = 0; b < stored->Bands.size(); ++b)
            for (std::size_t i = 0; i < stored->Bands[b].Items.size(); ++i) {
                const auto* before = std::get_if<TQRLabel>(&stored->Bands[b].Items[i]);
                if (!before || stored->effectiveFont(*before).Name != u"Courier New") continue;
                const auto& after = std::get<TQRLabel>(composed.Bands[b].Items[i]);
                ++courier;
                QVERIFY2(after.Bounds.Left == before->Bounds.Left &&
                             after.Bounds.Top == before->Bounds.Top &&
                             after.Bounds.Width == before->Bounds.Width &&
                             after.Bounds.Height == before->Bounds.Height,
                         qPrintable(before->Name));
                QVERIFY2(std::abs(after.Size.Left - before->Size.Left) < 1e-9 &&
                             std::abs(after.Size.Top - before->Size.Top) < 1e-9 &&
                             std::abs(after.Size.Width - before->Size.Width) < 1e-9 &&
                             std::abs(after.Size.Height - before->Size.Height) < 1e-9,
                         qPrintable(before->Name));
                QCOMPARE(after.formattedLines, QStringList{before->Caption});
            }
    }
    QCOMPARE(courier, 36);
}

void tst_forms::otherFontsFollowTheirStandIns() {
    // Stand-in faces measure otherwise than the named ones: the boxes follow the rule, and the
    // centred titles are centred on their band again.
    for (const TQuickRep* report : {prescription_.get(), nursing_.get(), medical_.get()})
        for (const TQRBand& band : report->Bands)
            for (const TQRItem& item : band.Items) {
                const auto* label = std::get_if<TQRLabel>(&item);
                if (!label) continue;
                QVERIFY(label->Bounds.Height >= 16);
                QCOMPARE(label->Size.Width, label->Bounds.Width * 254.0 / 96.0);
                if (label->AlignToBand)
                    QCOMPARE(label->Bounds.Left, (band.Bounds.Width - label->Bounds.Width) / 2);
            }
}

void tst_forms::prescriptionRowLinesAtScreenResolution() {
    const QImage& img = page("prescription", 96);
    const QVector<int> bandRows{191, 212, 235, 258, 281, 302, 325, 348, 371, 392, 415, 438,
                                461, 482, 505, 528, 551, 574, 595, 618, 641, 663, 685};
    QVector<int> expected;
    for (int row : bandRows) expected.append(row + 62);
    QVector<int> fromEdges;
    for (const Edge& edge : kGridLines) fromEdges.append(gridRow(edge, 96));
    QCOMPARE(fromEdges, expected);
    // In the middle of every column, between its lines, the grid shows exactly these rows.
    for (int bandX : {30, 82, 114, 300, 487, 518, 650, 863, 1000})
        QCOMPARE(blackRows(img, bandX + 38, 191 + 62, 686 + 62), expected);
}

void tst_forms::prescriptionRowLinesAt600() {
    const QImage& img = page("prescription", 600);
    QVector<int> expected;
    for (const Edge& edge : kGridLines) expected.append(gridRow(edge, 600));
    const int from = device(kPrescriptionDetailY + tenths(190), 600);
    const int to = device(kPrescriptionDetailY + tenths(687), 600);
    for (int bandX : {30, 300, 650, 1000})
        QCOMPARE(blackRows(img, device(kLeft + tenths(bandX), 600), from, to), expected);
}

void tst_forms::prescriptionColumnLinesRunUnbroken() {
    const QImage& img = page("prescription", 96);
    for (const ColumnLine& line : kColumnLines) {
        const int x = line.left + 38;
        const int top = line.top + 62;
        const int bottom = line.top + line.height - 1 + 62;
        QVERIFY2(columnAllBlack(img, x, top, bottom), qPrintable(QString::number(line.left)));
        // A single column on the page picture.
        QVERIFY(!isBlack(img, x - 1, (top + bottom) / 2));
        QVERIFY(!isBlack(img, x + 1, (top + bottom) / 2));
    }
}

void tst_forms::prescriptionColumnLinesAt600AreNarrowBoxes() {
    const QImage& img = page("prescription", 600);
    const int y = device(kPrescriptionDetailY + tenths(205), 600);  // inside a writing row
    for (const ColumnLine& line : kColumnLines) {
        const int x0 = device(kLeft + tenths(line.left), 600);
        const QVector<int> columns = blackColumns(img, y, x0 - 3, x0 + 10);
        QCOMPARE(columns.size(), 2);
        QCOMPARE(columns[0], x0);
        QVERIFY(columns[1] - columns[0] == 5 || columns[1] - columns[0] == 6);
        QVERIFY(rowAllWhite(img, y, columns[0] + 1, columns[1] - 1));
        // Both sides run the line's whole height.
        const int top = device(kPrescriptionDetailY + tenths(line.top), 600);
        const int bottom = device(kPrescriptionDetailY + tenths(line.top + line.height), 600) - 1;
        QVERIFY(columnAllBlack(img, columns[0], top, bottom));
        QVERIFY(columnAllBlack(img, columns[1], top, bottom));
    }
}

void tst_forms::prescriptionGridSidesAndOpenHeadingRow() {
    const QImage& img = page("prescription", 96);
    for (int x : {1 + 38, 1044 + 38}) {
        QVERIFY(columnAllBlack(img, x, 191 + 62, 685 + 62));
        // The heading row, between the second box's lower edge and the first row line, has
        // no outer sides.
        QVERIFY(isBlack(img, x, 168 + 62));
        for (int y = 169 + 62; y < 191 + 62; ++y) QVERIFY(isWhite(img, x, y));
        QVERIFY(!isBlack(img, x, 686 + 62));  // nothing below the grid
    }
}

void tst_forms::prescriptionBoxesAndCaptions() {
    const QImage& img = page("prescription", 96);
    // "Dados do Cliente" (box 459 to 588) sits in a gap of its box's top edge.
    // The caption's tall letters reach into that row, so the gap is read with the caption
    // blanked, and in the form as the ends of the line and the little black left between.
    const int top = 8 + 62;
    auto blanked = loadStoredReport("qPrescricaoMedica.xml");
    for (TQRItem& item : blanked->detailBand()->Items)
        if (auto* label = std::get_if<TQRLabel>(&item); label && label->Name == u"QRLabel440")
            label->Caption = QString(16, u' ');
    const QImage gap = renderReport(*blanked, 96).pages.at(0);
    QCOMPARE(blackColumns(gap, top, 0, 1122), span(1 + 38, 1044 + 38, 459 + 38, 587 + 38));
    QVERIFY(rowAllBlack(img, top, 1 + 38, 458 + 38));
    QVERIFY(rowAllBlack(img, top, 588 + 38, 1044 + 38));
    QVERIFY(isWhite(img, 459 + 38, top));
    QVERIFY(isWhite(img, 587 + 38, top));
    QVERIFY(blackColumns(img, top, 459 + 38, 587 + 38).size() < 20);
    // The line between the two boxes runs unbroken above "Dados da Internação".
    QVERIFY(rowAllBlack(img, 74 + 62, 1 + 38, 1044 + 38));
    // The second box's lower edge closes the heading row from above.
    QVERIFY(rowAllBlack(img, 168 + 62, 1 + 38, 1044 + 38));
    // Nothing but the title's text in the title band.
    QCOMPARE(blackRows(img, 38 + 10, 38, 61), QVector<int>());
}

void tst_forms::prescriptionShape142ShowsOnlyInTheMargin() {
    const QImage& img = page("prescription", 96);
    // Its top and lower edges, from the paper's left edge to the grid's left side.
    for (int y : {200 + 62, 223 + 62}) QVERIFY(rowAllBlack(img, y, 0, 38));
    for (int x : {0, 20, 38}) QCOMPARE(blackRows(img, x, 0, 793), (QVector<int>{262, 285}));
    // Inside the grid nothing of it is left: not its edges, not its right side (column 1042).
    QCOMPARE(blackRows(img, 1042, 200 + 62, 224 + 62), QVector<int>{212 + 62});
    QVERIFY(!isBlack(img, 300, 262));
    QVERIFY(!isBlack(img, 300, 285));
}

void tst_forms::prescriptionShape172_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QRect>("area");
    QTest::newRow("page picture") << 96 << QRect(QPoint(39, 725), QPoint(1082, 747));
    QTest::newRow("600 dpi") << 600 << QRect(QPoint(242, 4531), QPoint(6766, 4674));
}

void tst_forms::prescriptionShape172() {
    QFETCH(int, dpi);
    QFETCH(QRect, area);
    // Alone in its band, the rectangle's ring lies on exactly the area's outermost pixels.
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    keepOnlyItems(*report, {"QRShape172"});
    const RenderedReport alone = renderReport(*report, dpi);
    QCOMPARE(alone.pages.size(), std::size_t(1));
    const QImage& img = alone.pages[0];
    QCOMPARE(blackColumns(img, area.top(), 0, img.width() - 1).size(), area.width());
    QVERIFY(rowAllBlack(img, area.top(), area.left(), area.right()));
    QVERIFY(rowAllBlack(img, area.bottom(), area.left(), area.right()));
    QCOMPARE(blackRows(img, area.left(), 0, img.height() - 1).size(), area.height());
    QVERIFY(columnAllBlack(img, area.left(), area.top(), area.bottom()));
    QVERIFY(columnAllBlack(img, area.right(), area.top(), area.bottom()));
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        QVERIFY(rowAllWhite(img, y, area.left() + 1, area.right() - 1));
    QVERIFY(!isBlack(img, area.left() - 1, area.top()));
    QVERIFY(!isBlack(img, area.right() + 1, area.bottom()));

    // In the whole form its lower edge and sides show; at 600 dpi its top edge lies inside
    // QRShape171, drawn after it, and is covered by that rectangle's white inside.
    const QImage& form = page("prescription", dpi);
    QVERIFY(rowAllBlack(form, area.bottom(), area.left(), area.right()));
    QVERIFY(columnAllBlack(form, area.left(), area.top(), area.bottom()));
    QVERIFY(columnAllBlack(form, area.right(), area.top(), area.bottom()));
    if (dpi == 600) {
        QVERIFY(!isBlack(form, device(kLeft + tenths(300), 600), area.top()));
        QCOMPARE(device(kPrescriptionDetailY + tenths(641 + 23), 600) - 1, 4536);
        QVERIFY(isBlack(form, device(kLeft + tenths(300), 600), 4536));
    } else {
        QVERIFY(rowAllBlack(form, area.top(), area.left(), area.right()));
    }
}

void tst_forms::notesReportLevelLines_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("nursing notes") << "nursing";
    QTest::newRow("medical notes") << "medical";
}

void tst_forms::notesReportLevelLines() {
    QFETCH(QString, form);
    const QImage& img = page(form, 96);
    // From the paper's corner, drawn over the title band's white fill.
    QCOMPARE(blackColumns(img, 41, 0, 815), span(42, 777));
    QCOMPARE(blackColumns(img, 81, 0, 815), span(41, 776));
    for (int y = 42; y < 81; ++y) QVERIFY(rowAllWhite(img, y, 0, 815));
}

void tst_forms::notesDottedLines_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("dpi");
    for (const char* form : {"nursing", "medical"})
        for (int dpi : {96, 600}) QTest::addRow("%s, %d dpi", form, dpi) << QString(form) << dpi;
}

void tst_forms::notesDottedLines() {
    QFETCH(QString, form);
    QFETCH(int, dpi);
    const QImage& img = page(form, dpi);
    // In the "Histórico" column: the solid top line, the 29 dotted lines 24 design pixels
    // apart, the solid bottom line, and nothing else.
    QVector<int> expected{device(kNotesDetailY + tenths(1 + 2), dpi)};
    for (const auto& [top, left] : dottedLines())
        expected.append(device(kNotesDetailY + tenths(top + 2), dpi));
    expected.append(device(kNotesDetailY + tenths(737 + 2), dpi));
    QCOMPARE(expected.size(), 31);
    if (dpi == 96) QCOMPARE(expected[1], 218);

    const int from = device(kLeft + tenths(300), dpi);
    const int dot = dpi == 96 ? 1 : 6;
    const int top = device(kNotesDetailY, dpi);
    const int bottom = device(kNotesDetailY + tenths(744), dpi) - 1;
    QVector<int> rows;
    for (int y = top; y <= bottom; ++y) {
        bool any = false;
        for (int x = from; x < from + 2 * dot; ++x) any = any || isBlack(img, x, y);
        if (any) rows.append(y);
    }
    QCOMPARE(rows, expected);
    // Each dotted line reads as dots and gaps of one dot length.
    for (qsizetype i = 1; i + 1 < expected.size(); ++i) {
        const int y = expected[i];
        int changes = 0;
        for (int x = from; x < from + 40 * dot; ++x)
            if (isBlack(img, x, y) != isBlack(img, x + 1, y)) ++changes;
        QCOMPARE(changes, 40);
    }
}

void tst_forms::notesDottedLineEnds_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("nursing notes") << "nursing";
    QTest::newRow("medical notes") << "medical";
}

void tst_forms::notesDottedLineEnds() {
    QFETCH(QString, form);
    const QImage& img = page(form, 96);
    // The band's last column is 777. Lines stored with Left 3 run one column past it, to 778;
    // those with Left 2 end inside it, like the solid lines.
    QVERIFY(isBlack(img, 777, 188));
    QVERIFY(!isBlack(img, 778, 188));
    int pastTheBand = 0;
    for (const auto& [top, left] : dottedLines()) {
        const int y = top + 2 + 185;
        QVector<int> columns = blackColumns(img, y, 0, 815);
        columns.removeIf([](int x) { return x == 40 || x == 112 || x == 190 || x == 776; });
        QVERIFY(!columns.isEmpty());
        QVERIFY(columns.first() >= left + 38 && columns.first() <= left + 40);
        if (left == 3) {
            QCOMPARE(columns.last(), 778);
            ++pastTheBand;
        } else {
            QVERIFY(columns.last() <= 777);
        }
    }
    QCOMPARE(pastTheBand, 16);
}

void tst_forms::notesVerticalLines_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("middle");  // design pixels from the band's left edge
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    for (const char* form : {"nursing", "medical"})
        for (int dpi : {96, 600}) {
            QTest::addRow("%s, %d dpi, left border", form, dpi)
                << QString(form) << dpi << 2.5 << 4 << 736;
            QTest::addRow("%s, %d dpi, first column line", form, dpi)
                << QString(form) << dpi << 74.5 << 4 << 737;
            QTest::addRow("%s, %d dpi, second column line", form, dpi)
                << QString(form) << dpi << 152.5 << 5 << 735;
            QTest::addRow("%s, %d dpi, right border in a 3-pixel box", form, dpi)
                << QString(form) << dpi << 738.5 << 5 << 735;
        }
}

void tst_forms::notesVerticalLines() {
    QFETCH(QString, form);
    QFETCH(int, dpi);
    QFETCH(double, middle);
    QFETCH(int, top);
    QFETCH(int, height);
    const QImage& img = page(form, dpi);
    const int x = device(kLeft + tenths(middle), dpi);
    const int y0 = device(kNotesDetailY + tenths(top), dpi);
    const int y1 = device(kNotesDetailY + tenths(top + height), dpi);  // not drawn
    QVERIFY(columnAllBlack(img, x, y0, y1 - 1));
    QVERIFY(!isBlack(img, x, y1));
    // Between the grid's top line and the line's start: no gap on the page picture, where the
    // two lie on neighbouring rows, but white rows at 600 dpi.
    const int topLine = device(kNotesDetailY + tenths(1 + 2), dpi);
    QVERIFY(y0 > topLine);
    for (int y = topLine + 1; y < y0; ++y) QVERIFY(isWhite(img, x, y));
    if (dpi == 600) QVERIFY(y0 - topLine > 5);
}

void tst_forms::notesPensAreOneDevicePixelAt600_data() { notesDottedLineEnds_data(); }

void tst_forms::notesPensAreOneDevicePixelAt600() {
    QFETCH(QString, form);
    const QImage& img = page(form, 600);
    // Each vertical line is one column wide, in the middle of a writing row.
    const int y = device(kNotesDetailY + tenths(43), 600);
    for (double middle : {2.5, 74.5, 152.5, 738.5}) {
        const int x = device(kLeft + tenths(middle), 600);
        QCOMPARE(blackColumns(img, y, x - 8, x + 8), QVector<int>{x});
    }
    // Each horizontal line is one row tall: the rows next to it are white where it is drawn.
    const int x0 = device(kLeft + tenths(300), 600);
    for (int topPx : {1, 31, 319, 703, 737}) {
        const int row = device(kNotesDetailY + tenths(topPx + 2), 600);
        QVERIFY(!blackColumns(img, row, x0, x0 + 100).isEmpty());
        QVERIFY(blackColumns(img, row - 1, x0, x0 + 100).isEmpty());
        QVERIFY(blackColumns(img, row + 1, x0, x0 + 100).isEmpty());
    }
    // The report-level lines too.
    for (double centre : {103.1875 + tenths(2), 209.0208333333333 + tenths(2)}) {
        const int row = device(centre, 600);
        QVERIFY(rowAllBlack(img, row, x0, x0 + 1000));
        QVERIFY(blackColumns(img, row - 1, x0, x0 + 1000).isEmpty());
        QVERIFY(blackColumns(img, row + 1, x0, x0 + 1000).isEmpty());
    }
}

QTEST_MAIN(tst_forms)
#include "tst_forms.moc"
