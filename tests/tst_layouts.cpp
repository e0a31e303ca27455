/*
 * Checks the path from a stored report description to a built report: pixel and
 * tenth-of-a-millimetre arithmetic, derived sizes and fonts, and the errors given for faulty
 * input. Three stored reports are loaded once and shared through const pointers; tests that change
 * a report load a copy of their own. Faults are tried on small XML texts, which DescriptionReader
 * turns into a StoredObject tree and buildReport turns into a report, and either stage may refuse.
 * In the table-driven tests a slot ending in _data fills named columns, and the slot of the same
 * name without the ending runs once per row and fetches those columns by name.
 */
#include <QtTest>
#include <cmath>

#include "LayoutFixtures.h"
#include "report/Measures.h"
#include "report/StoredFields.h"

// Qt Test finds the private slots through the meta-object, so a test has to be declared in that
// section to run. A column name in a _data slot must match the variable name in QFETCH exactly,
// and so must its type, because the match is made at run time.
class tst_layouts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test, so the tests below may rely on the three
    // shared reports.
    void initTestCase();

    void pixelsToTenths_data();
    void pixelsToTenths();
    void tenthsToPixels_data();
    void tenthsToPixels();
    void nearestHalvesToEven_data();
    void nearestHalvesToEven();
    void fontHeightsAndPoints_data();
    void fontHeightsAndPoints();
    void storedNumbers_data();
    void storedNumbers();

    void storedCounts();
    void everySizeMatchesItsPixels();
    void derivedDesignValuesReproduceTheStoredOnes();
    void reportSizeInPixels_data();
    void reportSizeInPixels();
    void orientationTurnsThePageAndKeepsMargins();
    void bandWidthsAfterATurn_data();
    void bandWidthsAfterATurn();
    void effectiveFonts_data();
    void effectiveFonts();
    void ownFontStartsFromTheBand_data();
    void ownFontStartsFromTheBand();
    void refusedWrites();
    void storedOrderOfBands();

    void malformedDescriptionNamesTheField_data();
    void malformedDescriptionNamesTheField();
    void storedMeasuresAreBounded_data();
    void storedMeasuresAreBounded();
    void includeCannotLeaveItsFolder();
    void readerRefusesWhatIsNotADescription_data();
    void readerRefusesWhatIsNotADescription();
    void readerKeepsOrderItemsAndLines();

private:
    // Owned here for the whole run. A test that altered one of these would change what later tests
    // see, so orientation, zoom and page writes are tried on fresh copies.
    std::unique_ptr<TQuickRep> prescription_, nursing_, medical_;
    // Hands out borrowed const pointers, valid while the members above keep their reports. The
    // order is prescription, nursing, medical.
    std::vector<const TQuickRep*> all() const {
        return {prescription_.get(), nursing_.get(), medical_.get()};
    }
};

void tst_layouts::initTestCase() {
    prescription_ = loadStoredReport("qPrescricaoMedica.xml");
    nursing_ = loadStoredReport("QuickRep6.xml");
    medical_ = loadStoredReport("QuickRep1.xml");
}

// The factor is 254 tenths of a millimetre per inch over 96 pixels per inch: 17 px gives 17 * 254
// / 96 = 44.979166..., and 24 px gives exactly 63.5. The negative row shows that the sign passes
// straight through.
void tst_layouts::pixelsToTenths_data() {
    QTest::addColumn<int>("px");
    QTest::addColumn<double>("tenths");
    QTest::newRow("17 px") << 17 << 44.979166666666667;
    QTest::newRow("1044 px") << 1044 << 2762.25;
    QTest::newRow("24 px") << 24 << 63.5;
    QTest::newRow("negative -39 px") << -39 << -103.1875;
    QTest::newRow("band width 1047 px") << 1047 << 2770.1875;
}

void tst_layouts::pixelsToTenths() {
    QFETCH(int, px);
    QFETCH(double, tenths);
    // The conversion to tenths is not rounded, so a small tolerance is enough to absorb the
    // decimal notation of the expected values.
    QVERIFY(std::abs(measures::pxToTenths(px) - tenths) < 1e-9);
}

// The opposite direction rounds to whole pixels: 2970 * 96 / 254 = 1122.52 becomes 1123. Letter
// comes out exact because it is 8.5 by 11 inches, and 8.5 * 96 = 816.
void tst_layouts::tenthsToPixels_data() {
    QTest::addColumn<double>("tenths");
    QTest::addColumn<int>("px");
    QTest::newRow("100 tenths (37.795)") << 100.0 << 38;
    QTest::newRow("A4 landscape width 2970 (1122.52)") << 2970.0 << 1123;
    QTest::newRow("A4 landscape length 2100 (793.70)") << 2100.0 << 794;
    QTest::newRow("Letter width 2159 (exact)") << 2159.0 << 816;
    QTest::newRow("Letter length 2794 (exact)") << 2794.0 << 1056;
}

void tst_layouts::tenthsToPixels() {
    QFETCH(double, tenths);
    QFETCH(int, px);
    QCOMPARE(measures::tenthsToPx(tenths), px);
}

void tst_layouts::nearestHalvesToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("63.5 up to even") << 63.5 << 64;
    QTest::newRow("1968.5 down to even") << 1968.5 << 1968;
    QTest::newRow("-2.5 to even") << -2.5 << -2;
    QTest::newRow("-3.5 to even") << -3.5 << -4;
    QTest::newRow("just below half") << 10.4999999 << 10;
    QTest::newRow("just above half") << 10.5000001 << 11;
    QTest::newRow("negative ordinary") << -103.1875 << -103;
}

void tst_layouts::nearestHalvesToEven() {
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(measures::nearest(value), expected);
}

// A font height is a negative pixel count at 96 per inch, and a point is 1/72 inch: 13 * 72 / 96 =
// 9.75 rounds to 10 points.
void tst_layouts::fontHeightsAndPoints_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("points");
    QTest::newRow("-13 is 10 pt (9.75)") << -13 << 10;
    QTest::newRow("-11 is 8 pt") << -11 << 8;
    QTest::newRow("-16 is 12 pt") << -16 << 12;
}

void tst_layouts::fontHeightsAndPoints() {
    QFETCH(int, height);
    QFETCH(int, points);
    QCOMPARE(measures::pointsFromFontHeight(height), points);
    // Both directions round, so the way back is checked separately: 10 * 96 / 72 = 13.33 gives
    // -13, and 8 points gives 10.67, hence -11.
    QCOMPARE(measures::fontHeightFromPoints(points), height);
}

void tst_layouts::storedCounts() {
    int bands = 0, labels = 0, shapes = 0, reportLevel = 0;
    QSet<QString> names;
    // Feeds the name set and the totals together. An item is either a label or a shape, so
    // whatever is not a label counts as a shape.
    auto count = [&](const TQRItem& item) {
        names.insert(itemName(item));
        if (std::holds_alternative<TQRLabel>(item)) ++labels; else ++shapes;
    };
    for (const TQuickRep* report : all()) {
        names.insert(report->Name);
        for (const auto& band : report->Bands) {
            ++bands;
            names.insert(band.Name);
            for (const auto& item : band.Items) count(item);
        }
        // Items that belong to the report itself are counted twice on purpose: once as
        // report-level and once among the shapes, so the 4 are part of the 111.
        for (const auto& item : report->Items) {
            QVERIFY2(std::holds_alternative<TQRShape>(item), "report-level items are shapes");
            ++reportLevel;
            count(item);
        }
    }
    QCOMPARE(bands, 6);
    QCOMPARE(labels, 53);
    QCOMPARE(shapes, 111);
    QCOMPARE(reportLevel, 4);
    // A set drops duplicates, so its size equals the sum of reports, bands, labels and shapes only
    // if no name occurs twice, even across different reports.
    QCOMPARE(names.size(), 3 + 6 + 53 + 111);
    // The prescription keeps its items inside bands. The comparison with the raw file further down
    // searches the bands alone and depends on this.
    QCOMPARE(prescription_->Items.size(), size_t(0));
}

void tst_layouts::everySizeMatchesItsPixels() {
    int numbers = 0;
    // Compares a size in tenths with the same size in pixels. QFAIL returns from this lambda and
    // not from the test, so the remaining measures are still compared and a run can report more
    // than one mismatch.
    auto check = [&numbers](double tenths, int px, const QString& what) {
        ++numbers;
        // Near 2770 neighbouring doubles lie about 4.5e-13 apart, so this tolerance allows a few
        // steps of rounding but no real difference; one pixel would be about 2.6 tenths.
        if (std::abs(tenths - px * 254.0 / 96.0) > 4e-12)
            QFAIL(qPrintable(QStringLiteral("%1: %2 against %3 px").arg(what).arg(tenths, 0, 'g', 17).arg(px)));
    };
    // The generic visitor serves labels and shapes alike, as both have Name, Size and Bounds with
    // the same four members.
    auto checkItem = [&](const TQRItem& item) {
        std::visit([&](const auto& i) {
            check(i.Size.Height, i.Bounds.Height, i.Name + " height");
            check(i.Size.Left, i.Bounds.Left, i.Name + " left");
            check(i.Size.Top, i.Bounds.Top, i.Name + " top");
            check(i.Size.Width, i.Bounds.Width, i.Name + " width");
        }, item);
    };
    for (const TQuickRep* report : all()) {
        for (const auto& band : report->Bands) {
            // For bands the height and width are compared here; their position is checked against
            // the margins in the next test.
            check(band.Size.Height, band.Bounds.Height, band.Name + " height");
            check(band.Size.Width, band.Bounds.Width, band.Name + " width");
            for (const auto& item : band.Items) checkItem(item);
        }
        for (const auto& item : report->Items) checkItem(item);
    }
    // Guards against loops that silently pass over something: 6 bands with 2 measures and 164
    // items with 4 measures give 12 + 656 = 668.
    QCOMPARE(numbers, 668);
}

void tst_layouts::derivedDesignValuesReproduceTheStoredOnes() {
    // Reading the raw stored object keeps the held pixels; building derives them again.
    const auto stored = DescriptionReader(":/layouts").readFile("qPrescricaoMedica.xml");
    QVERIFY(stored.ok());
    int checked = 0;
    // The walk calls itself for child objects. A lambda declared with auto cannot name itself in
    // its own initialiser, hence std::function, captured by reference.
    std::function<void(const StoredObject&)> walk = [&](const StoredObject& o) {
        if (o.className == u"TQRLabel" || o.className == u"TQRShape") {
            const TQRItem* item = nullptr;
            // The loops go by reference, so the pointer kept in item refers to the element inside
            // the shared report. Iterating over copies would leave it dangling once the loop ends.
            for (const auto& band : prescription_->Bands)
                for (const auto& i : band.Items)
                    if (itemName(i) == o.name) item = &i;
            // On a missing name this leaves the current call of the lambda, which keeps the
            // dereference below from reaching a null pointer.
            QVERIFY(item);
            std::visit([&](const auto& i) {
                // Properties hold text in stored order, so each of the four geometry names is
                // picked out when it comes along and its text converted. A comparison that fails
                // here leaves the inner lambda only.
                for (const auto& p : o.properties) {
                    if (p.name == u"Left") QCOMPARE(i.Bounds.Left, p.value.toInt());
                    if (p.name == u"Top") QCOMPARE(i.Bounds.Top, p.value.toInt());
                    if (p.name == u"Width") QCOMPARE(i.Bounds.Width, p.value.toInt());
                    if (p.name == u"Height") QCOMPARE(i.Bounds.Height, p.value.toInt());
                }
            }, *item);
            ++checked;
        }
        for (const auto& c : o.children) walk(c);
    };
    walk(*stored.value);
    // Without this total the test would also pass if the walk met no label or shape at all.
    QCOMPARE(checked, 71);
    for (const TQuickRep* report : all())
        for (const auto& band : report->Bands) {
            // The left edge of a band follows from the margin: 100 tenths are 37.795 px, rounded
            // to 38.
            QCOMPARE(band.Bounds.Left, 38);
            QVERIFY(std::abs(band.Size.Width - report->bandWidthTenths()) < 1e-12);
        }
    // The title band starts at the top margin, again 100 tenths or 38 px, and the detail band
    // follows 24 px lower, at 62.
    QCOMPARE(prescription_->titleBand()->Bounds.Top, 38);
    QCOMPARE(prescription_->detailBand()->Bounds.Top, 62);
    QCOMPARE(nursing_->detailBand()->Bounds.Top, 185);
    QCOMPARE(medical_->detailBand()->Bounds.Top, 185);
}

// The pixel size of a report is its paper size converted and rounded, so two reports on Letter
// paper must give the same pair.
void tst_layouts::reportSizeInPixels_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("A4 landscape") << "qPrescricaoMedica.xml" << 1123 << 794;
    QTest::newRow("Letter portrait, nursing") << "QuickRep6.xml" << 816 << 1056;
    QTest::newRow("Letter portrait, medical") << "QuickRep1.xml" << 816 << 1056;
}

void tst_layouts::reportSizeInPixels() {
    QFETCH(QString, file);
    QFETCH(int, width);
    QFETCH(int, height);
    const auto report = loadStoredReport(file);
    QCOMPARE(report->Bounds.Width, width);
    QCOMPARE(report->Bounds.Height, height);
}

// Works on its own copy, because setOrientation changes the page, the pixel bounds and the widths
// of the bands together.
void tst_layouts::orientationTurnsThePageAndKeepsMargins() {
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    report->setOrientation(TPrinterOrientation::poPortrait);
    // Turning swaps width and length, while the four margins stay with their sides and do not
    // rotate with the paper. The pixel bounds swap in the same way, 1123 by 794 becoming 794 by
    // 1123.
    QCOMPARE(report->Page.width(), 2100.0);
    QCOMPARE(report->Page.length(), 2970.0);
    QCOMPARE(report->Page.TopMargin, 100.0);
    QCOMPARE(report->Page.BottomMargin, 100.0);
    QCOMPARE(report->Page.LeftMargin, 100.0);
    QCOMPARE(report->Page.RightMargin, 100.0);
    QCOMPARE(report->Bounds.Width, 794);
    QCOMPARE(report->Bounds.Height, 1123);

    report->setOrientation(TPrinterOrientation::poLandscape);
    QCOMPARE(report->Page.width(), 2970.0);
    QCOMPARE(report->Page.length(), 2100.0);
    QCOMPARE(report->Bounds.Width, 1123);
    QCOMPARE(report->Bounds.Height, 794);
    // Turning there and back must restore the band width and not accumulate rounding: the result
    // is again the stored value, which is 1047 px.
    QCOMPARE(report->titleBand()->Size.Width, 2770.1875);
}

void tst_layouts::bandWidthsAfterATurn_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<double>("width");
    QTest::newRow("A4 landscape as stored") << "qPrescricaoMedica.xml" << int(TPrinterOrientation::poLandscape) << 2770.1875;
    QTest::newRow("A4 turned to portrait") << "qPrescricaoMedica.xml" << int(TPrinterOrientation::poPortrait) << 1899.708333333333;
    QTest::newRow("Letter portrait as stored") << "QuickRep6.xml" << int(TPrinterOrientation::poPortrait) << 1957.916666666667;
    QTest::newRow("Letter turned to landscape") << "QuickRep1.xml" << int(TPrinterOrientation::poLandscape) << 2592.916666666667;
}

void tst_layouts::bandWidthsAfterATurn() {
    QFETCH(QString, file);
    QFETCH(int, orientation);
    QFETCH(double, width);
    auto report = loadStoredReport(file);
    // The orientation travels through the table as an int and is cast back here. The rows marked
    // as stored set the value the report already has, which must leave its widths unchanged.
    report->setOrientation(static_cast<TPrinterOrientation>(orientation));
    for (const auto& band : report->Bands) QVERIFY(std::abs(band.Size.Width - width) < 1e-9);
}

// Shows where the parts of a label's font come from. Within one file the rows vary face, size,
// weight or charset against the report font, so a part wrongly taken from the report would show up
// in its own column.
void tst_layouts::effectiveFonts_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("charset");
    QTest::newRow("report font, prescription") << "qPrescricaoMedica.xml" << "QRLabel432" << "Courier New" << 10 << false << ANSI_CHARSET;
    QTest::newRow("bold caption") << "qPrescricaoMedica.xml" << "QRLabel440" << "Courier New" << 10 << true << ANSI_CHARSET;
    QTest::newRow("qrIdade2 in 8 pt") << "qPrescricaoMedica.xml" << "qrIdade2" << "Courier New" << 8 << false << ANSI_CHARSET;
    // The only row here with another charset: face and charset both differ from the report font,
    // while the size stays at 10 points.
    QTest::newRow("Ord in MS Sans Serif") << "qPrescricaoMedica.xml" << "QRLabel463" << "MS Sans Serif" << 10 << false << DEFAULT_CHARSET;
    QTest::newRow("nursing, report font") << "QuickRep6.xml" << "QRLabel138" << "Times New Roman" << 10 << false << ANSI_CHARSET;
    QTest::newRow("nursing title") << "QuickRep6.xml" << "qrlTipo" << "Times New Roman" << 12 << true << ANSI_CHARSET;
    QTest::newRow("medical, report font") << "QuickRep1.xml" << "QRLabel10" << "Times New Roman" << 10 << false << ANSI_CHARSET;
    QTest::newRow("medical title") << "QuickRep1.xml" << "QRLabel9" << "Times New Roman" << 12 << true << ANSI_CHARSET;
}

void tst_layouts::effectiveFonts() {
    QFETCH(QString, file);
    QFETCH(QString, label);
    QFETCH(QString, face);
    QFETCH(int, points);
    QFETCH(bool, bold);
    QFETCH(int, charset);
    const auto report = loadStoredReport(file);
    const TQRLabel* l = findLabel(*report, label);
    // Stops the row when the label name is not in the report, before the pointer is used.
    QVERIFY(l);
    const TQRFont font = report->effectiveFont(*l);
    QCOMPARE(font.Name, face);
    QCOMPARE(font.size(), points);
    // Size and height describe the same font in two units, so the height must be the one that the
    // point size converts to: 10 points means -13.
    QCOMPARE(font.height(), measures::fontHeightFromPoints(points));
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.Charset, charset);
    QCOMPARE(font.Color, clWindowText);
}

// A label that stores some parts of a font keeps the remaining parts from its band. With
// Font.Height alone the face and the bold style stay and the size drops from 12 to 8 points.
void tst_layouts::ownFontStartsFromTheBand_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    // The band's font is its report's: "Times New Roman", -16 (12 points), bold, ANSI_CHARSET,
    // clBlack. Charset and colour are stored by no label, so they always come from it.
    QTest::newRow("Font.Name alone") << "NameAlone" << "Courier New" << 12 << true;
    QTest::newRow("Font.Height alone") << "HeightAlone" << "Times New Roman" << 8 << true;
    // An empty style is a stored value and differs from an absent one: it switches bold off,
    // whereas the rows without Font.Style keep the bold of the band.
    QTest::newRow("an empty Font.Style alone") << "EmptyStyleAlone" << "Times New Roman" << 12 << false;
    QTest::newRow("Font.Name and FontSize") << "NameAndFontSize" << "Courier New" << 10 << true;
}

void tst_layouts::ownFontStartsFromTheBand() {
    QFETCH(QString, label);
    QFETCH(QString, face);
    QFETCH(int, points);
    QFETCH(bool, bold);
    const auto stored = DescriptionReader(QStringLiteral(PRELARIO_FIXTURES))
                            .readFile(QStringLiteral("layouts_ownFontStartsFromTheBand.xml"));
    QVERIFY2(stored.ok(), qPrintable(stored.error.toString()));
    // Reading and building are separate steps with separate errors, so each result is tested
    // before its value is used.
    const auto built = buildReport(*stored.value);
    QVERIFY2(built.ok(), qPrintable(built.error.toString()));
    // The reference points into the report held by built, which therefore has to outlive the font
    // checks below.
    const TQuickRep& report = **built.value;
    const TQRLabel* l = findLabel(report, label);
    QVERIFY(l);
    // The row means something only if the label does not simply use its parent's font, so this is
    // checked before the merged font.
    QVERIFY(!l->ParentFont);
    const TQRFont font = report.effectiveFont(*l);
    QCOMPARE(font.Name, face);
    QCOMPARE(font.size(), points);
    QCOMPARE(font.height(), measures::fontHeightFromPoints(points));
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.Charset, ANSI_CHARSET);
    QCOMPARE(font.Color, clBlack);
}

// A refused write returns false and leaves the old value in place, so both the result and the
// value are checked. The report is a private copy because some of the writes succeed.
void tst_layouts::refusedWrites() {
    auto report = loadStoredReport("QuickRep6.xml");
    // Zoom is refused at 0 and at 301 and accepted at 300, so the upper limit itself is allowed.
    // The value 100 read in between shows that the refused calls changed nothing.
    QVERIFY(!report->setZoom(0));
    QVERIFY(!report->setZoom(301));
    QCOMPARE(report->zoom(), 100);
    QVERIFY(report->setZoom(300));
    QVERIFY(!report->Page.setColumns(0));
    QCOMPARE(report->Page.columns(), 1);
    // While a named paper size is set, width and length are fixed by it and cannot be written one
    // by one. After the switch to Custom the same call with 1000 succeeds.
    QVERIFY(!report->Page.setWidth(1000));
    QVERIFY(!report->Page.setLength(1000));
    QCOMPARE(report->Page.width(), 2159.0);
    QCOMPARE(report->Page.length(), 2794.0);
    report->Page.setPaperSize(TQRPaperSize::Custom);
    QCOMPARE(report->Page.width(), 2159.0);  // Custom keeps the page as it was
    QVERIFY(report->Page.setWidth(1000));
    QCOMPARE(report->Page.width(), 1000.0);
}

// Bands and items keep the order of the file, which need not be the order on the page: the first
// band stored for nursing is the detail band. titleBand and detailBand therefore have to look for
// their band and cannot rely on a position.
void tst_layouts::storedOrderOfBands() {
    QCOMPARE(nursing_->Bands.front().Name, QString("DetailBand4"));
    QCOMPARE(nursing_->titleBand()->Name, QString("QRBand9"));
    QCOMPARE(medical_->Bands.front().Name, QString("QRBand1"));
    QCOMPARE(medical_->titleBand()->Name, QString("QRBand2"));
    QCOMPARE(itemName(medical_->Items[0]), QString("QRShape41"));
    QCOMPARE(itemName(medical_->Items[1]), QString("QRShape42"));
    QCOMPARE(itemName(prescription_->detailBand()->Items.front()), QString("QRShape172"));
}

namespace {
// A minimal valid report, into which each case puts one fault.
const char* kMinimal = R"(<object class="TQuickRep" name="R">
  <property name="Left" value="0"/><property name="Top" value="0"/>
  <property name="Width" value="816"/><property name="Height" value="1056"/>
  <property name="Font.Charset" value="ANSI_CHARSET"/><property name="Font.Color" value="clWindowText"/>
  <property name="Font.Height" value="-13"/><property name="Font.Name" value="Times New Roman"/>
  <property name="Font.Style" value=""/>
  <property name="Page.Columns" value="1"/><property name="Page.Orientation" value="poPortrait"/>
  <property name="Page.PaperSize" value="Letter"/>
  <property name="Page.Values" value="100 2794 100 2159 100 100 0"/>
  <property name="PrintIfEmpty" value="True"/><property name="Units" value="MM"/>
  <object class="TQRBand" name="B">
    <property name="Left" value="38"/><property name="Top" value="38"/>
    <property name="Width" value="740"/><property name="Height" value="24"/>
    <property name="Size.Values" value="63.5 1957.9166666666667"/>
    <property name="BandType" value="rbTitle"/>
    <object class="TQRLabel" name="L">
      <property name="Left" value="0"/><property name="Top" value="0"/>
      <property name="Width" value="17"/><property name="Height" value="17"/>
      <property name="Size.Values" value="44.979166666666664 0 0 44.979166666666664"/>
      <property name="Caption" value="x"/>
    </object>
  </object>
</object>)";
}  // namespace

void tst_layouts::storedNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "2794" << true << 2794.0;
    QTest::newRow("stored fraction") << "1957.9166666666667" << true << 1957.9166666666667;
    QTest::newRow("negative") << "-103.1875" << true << -103.1875;
    QTest::newRow("negative zero") << "-0" << true << 0.0;
    QTest::newRow("exponent") << "1.5e3" << true << 1500.0;
    QTest::newRow("signed exponent") << "25E-1" << true << 2.5;
    QTest::newRow("leading zeros") << "007.25" << true << 7.25;
    // The text has more digits than a double can hold, so the result depends on correct rounding
    // of the whole text.
    QTest::newRow("closest double, not the first guess") << "0.1000000000000000055511151231257827" << true << 0.1;
    // Seventy digits do not fit into a 64-bit integer, so a reader that gathers the digits in one
    // must cope with the excess.
    QTest::newRow("seventy digits") << QString(70, u'1') << true << 1.1111111111111111e69;
    QTest::newRow("plus sign") << "+4" << true << 4.0;
    QTest::newRow("surrounding blanks") << " 4.5 " << true << 4.5;
    QTest::newRow("no integer part") << ".5" << true << 0.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("trailing letter") << "12px" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("negative infinity") << "-inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    // Passes the largest double, about 1.8e308, through its number of digits alone, without an
    // exponent. It has to be refused just like 1e400.
    QTest::newRow("overflow, long") << QStringLiteral("1") + QString(400, u'0') << false << 0.0;
}

// Every text is taken exactly when QString::toDouble takes it as a finite number, with the
// same value.
void tst_layouts::storedNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(double, value);
    bool general = false;
    const double generalValue = text.toDouble(&general);
    QCOMPARE(general && std::isfinite(generalValue), taken);
    const auto read = StoredFields::toDouble(text);
    QCOMPARE(read.has_value(), taken);
    // An empty result has no value to read, so the comparisons are limited to accepted texts. The
    // value must match the table and Qt's own conversion.
    if (taken) {
        QCOMPARE(*read, value);
        QCOMPARE(*read, generalValue);
    }
}

// Each row replaces one piece of the minimal report and names the record and field the error must
// carry. A fault that concerns an object as a whole, such as a duplicate name or an unknown class,
// leaves the field empty.
void tst_layouts::malformedDescriptionNamesTheField_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("field");
    // An empty search text marks the control row: the unchanged report must read and build,
    // otherwise the failures in the other rows would prove nothing.
    QTest::newRow("valid as it stands") << "" << "" << "" << "";
    QTest::newRow("unknown field") << R"(name="Caption")" << R"(name="Captoin")" << "L" << "Captoin";
    QTest::newRow("bad boolean") << R"("PrintIfEmpty" value="True")" << R"("PrintIfEmpty" value="Yes")" << "R" << "PrintIfEmpty";
    QTest::newRow("bad band type") << "rbTitle" << "rbTitel" << "B" << "BandType";
    QTest::newRow("too few page values") << "100 2794 100 2159 100 100 0" << "100 2794 100" << "R" << "Page.Values";
    // The field is removed entirely, and the error still has to name it although no such property
    // exists in the text.
    QTest::newRow("missing required field") << R"(<property name="Units" value="MM"/>)" << "" << "R" << "Units";
    QTest::newRow("zoom out of range") << R"(<property name="Units" value="MM"/>)" << R"(<property name="Units" value="MM"/><property name="Zoom" value="301"/>)" << "R" << "Zoom";
    QTest::newRow("no columns") << R"("Page.Columns" value="1")" << R"("Page.Columns" value="0")" << "R" << "Page.Columns";
    QTest::newRow("not a number") << R"("Left" value="38")" << R"("Left" value="3x8")" << "B" << "Left";
    // 16777216 is one more than 0xFFFFFF, the largest value that three colour bytes can hold.
    QTest::newRow("colour beyond RGB") << R"("Font.Color" value="clWindowText")" << R"("Font.Color" value="16777216")" << "R" << "Font.Color";
    // A negative number lies outside the colour range and is refused, although the same property
    // accepts the name clWindowText.
    QTest::newRow("scheme colour by number") << R"("Font.Color" value="clWindowText")" << R"("Font.Color" value="-2147483640")" << "R" << "Font.Color";
    QTest::newRow("infinite size") << "63.5 1957.9166666666667" << "inf 1957.9166666666667" << "B" << "Size.Values";
    QTest::newRow("field given twice") << R"(<property name="Caption" value="x"/>)" << R"(<property name="Caption" value="x"/><property name="Caption" value="y"/>)" << "L" << "Caption";
    QTest::newRow("name used twice") << R"(name="L")" << R"(name="B")" << "B" << "";
    // The error names the label that contains the extra object, not the object inside it.
    QTest::newRow("item in an item") << R"(<property name="Caption" value="x"/>)" << R"(<property name="Caption" value="x"/><object class="TQRShape" name="S"/>)" << "L" << "";
    QTest::newRow("unknown class") << R"(class="TQRLabel")" << R"(class="TQRMemo")" << "L" << "";
    // The search text matches the end of the band directly followed by the end of the report. One
    // end tag is lost, the text is no longer well formed, and the reader already refuses it.
    QTest::newRow("broken XML") << "</object>\n</object>" << "</object>" << "" << "";
}

void tst_layouts::malformedDescriptionNamesTheField() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, record);
    QFETCH(QString, field);
    QString text = QString::fromUtf8(kMinimal);
    if (!from.isEmpty()) {
        QVERIFY2(text.contains(from), "the fault must apply");
        // Replaces the first occurrence alone; QString::replace with two texts would change every
        // match and could put in more than one fault.
        text.replace(text.indexOf(from), from.size(), to);
    }
    const auto stored = DescriptionReader(":/layouts").readData(text.toUtf8(), "fixture.xml");
    const bool valid = from.isEmpty();
    // A fault found while reading ends the test here, with the file and a message required. The
    // record and field columns are compared further down, for faults that buildReport finds.
    if (!stored.ok()) {
        QVERIFY(!valid);
        QCOMPARE(stored.error.file, QString("fixture.xml"));
        QVERIFY(!stored.error.message.isEmpty());
        return;
    }
    const auto built = buildReport(*stored.value);
    QCOMPARE(built.ok(), valid);
    if (valid) return;
    QCOMPARE(built.error.file, QString("fixture.xml"));
    QCOMPARE(built.error.record, record);
    QCOMPARE(built.error.field, field);
    QVERIFY(built.error.toString().contains("fixture.xml"));
}

// Size.Values lists height, left, top and width for a label, but height and width for a band, so
// the position of the changed number decides which measure a row tests. The limit is 100000 tenths
// in either direction.
void tst_layouts::storedMeasuresAreBounded_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("record");  // empty: taken
    const QString label = QStringLiteral("44.979166666666664 0 0 44.979166666666664");
    const QString band = QStringLiteral("63.5 1957.9166666666667");
    // Ten metres either way is the limit, as for the page values.
    QTest::newRow("label height 1e12") << label << "1e12 0 0 44.979166666666664" << "L";
    QTest::newRow("label left -1e12") << label << "44.979166666666664 -1e12 0 44.979166666666664" << "L";
    // Just past the limit, to fix where it lies; the row named "label at the limits" shows that
    // 100000 itself is accepted with either sign.
    QTest::newRow("label width past the limit") << label << "44.979166666666664 0 0 100000.5" << "L";
    QTest::newRow("band height 1e12") << band << "1e12 1957.9166666666667" << "B";
    QTest::newRow("band width -1e12") << band << "63.5 -1e12" << "B";
    QTest::newRow("label at the limits") << label << "100000 -100000 100000 44.979166666666664" << "";
    QTest::newRow("band at the limit") << band << "100000 1957.9166666666667" << "";
}

// A measure that composition could not convert to device units is refused while reading.
void tst_layouts::storedMeasuresAreBounded() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, record);
    QString text = QString::fromUtf8(kMinimal);
    const qsizetype at = text.indexOf(from);
    QVERIFY2(at >= 0, "the fault must apply");
    const int line = int(text.left(at).count(u'\n')) + 1;
    text.replace(at, from.size(), to);
    const auto stored = DescriptionReader(":/layouts").readData(text.toUtf8(), "fixture.xml");
    // Reading must succeed here: the reader keeps the sizes as text, and the range is checked when
    // the report is built.
    QVERIFY2(stored.ok(), qPrintable(stored.error.toString()));
    const auto built = buildReport(*stored.value);
    if (record.isEmpty()) {
        QVERIFY2(built.ok(), qPrintable(built.error.toString()));
        return;
    }
    QVERIFY(!built.ok());
    QCOMPARE(built.error.record, record);
    QCOMPARE(built.error.field, QStringLiteral("Size.Values"));
    QCOMPARE(built.error.message, QStringLiteral("line %1: size value out of range").arg(line));
}

// An include takes a plain file name from the reader's folder. Parent steps, absolute paths and
// even a subfolder are refused, and so is a plain name that does not exist there. The error names
// the object that contains the include.
void tst_layouts::includeCannotLeaveItsFolder() {
    for (const char* name : {"../etc/passwd", "/etc/passwd", "sub/x.xml", "..", "missing.xml"}) {
        const QByteArray xml = QByteArray(R"(<object class="TGroupBox" name="G"><include file=")") +
                               name + R"("/></object>)";
        const auto stored = DescriptionReader(":/layouts").readData(xml, "window.xml");
        QVERIFY2(!stored.ok(), name);
        QCOMPARE(stored.error.record, QString("G"));
    }
    const auto included = DescriptionReader(":/layouts").readData(
        R"(<object class="TGroupBox" name="G"><include file="QuickRep6.xml"/></object>)", "w.xml");
    QVERIFY(included.ok());
    QCOMPARE(included.value->children.front().name, QString("QuickRep6"));
    // The included object carries its own file name, not that of the including text, so a later
    // error can point to the right file.
    QCOMPARE(included.value->children.front().file, QString("QuickRep6.xml"));
}

void tst_layouts::readerRefusesWhatIsNotADescription_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    // Builds 18 objects nested in one another, named O0 to O17, which exceeds the depth the reader
    // accepts. The lambda is called on the spot so that the result can be const.
    const QByteArray deep = [] {
        QByteArray open, close;
        for (int i = 0; i < 18; ++i) {
            open += "<object class=\"T\" name=\"O" + QByteArray::number(i) + "\">";
            close += "</object>";
        }
        return open + close;
    }();
    // A message that ends in a colon and a blank is just the beginning of the expected text: the
    // parser's own wording follows, and the test does not depend on it.
    QTest::newRow("nothing") << QByteArray() << "" << "" << "line 1: ";
    QTest::newRow("top element not an object")
        << QByteArray(R"(<form class="T" name="F"/>)") << "" << "" << "the top element must be <object>";
    QTest::newRow("a second top object")
        << QByteArray(R"(<object class="T" name="A"/><object class="T" name="B"/>)") << "A" << ""
        << "content after the top object";
    QTest::newRow("object without a class")
        << QByteArray(R"(<object class="T" name="A"><object name="B"/></object>)") << "B" << ""
        << "line 1: object without a class";
    // Without a name there is no record to report, so the class and the line in the message have
    // to lead to the place.
    QTest::newRow("object without a name")
        << QByteArray("<object class=\"T\" name=\"A\">\n<object class=\"T\"/></object>") << ""
        << "" << "line 2: object of class T without a name";
    QTest::newRow("property after a child")
        << QByteArray(R"(<object class="T" name="A"><object class="T" name="B"/>)"
                      R"(<property name="Tag" value="1"/></object>)")
        << "A" << "Tag" << "property after a child object";
    QTest::newRow("property without a name")
        << QByteArray(R"(<object class="T" name="A"><property value="1"/></object>)") << "A" << ""
        << "property without a name";
    QTest::newRow("a value and items")
        << QByteArray(R"(<object class="T" name="A"><property name="L" value="1">)"
                      R"(<item value="2"/></property></object>)")
        << "A" << "L" << "a property has a value or items, not both";
    QTest::newRow("a list of other things")
        << QByteArray(R"(<object class="T" name="A"><property name="L"><entry value="2"/>)"
                      R"(</property></object>)")
        << "A" << "L" << "a list holds <item value=\"...\"/> only";
    QTest::newRow("an item without a value")
        << QByteArray(R"(<object class="T" name="A"><property name="L"><item/></property></object>)")
        << "A" << "L" << "a list holds <item value=\"...\"/> only";
    QTest::newRow("unexpected element")
        << QByteArray(R"(<object class="T" name="A"><frame/></object>)") << "A" << ""
        << "unexpected element <frame>";
    QTest::newRow("objects nest too deep") << deep << "" << "" << "objects nest too deep";
    // Breaks off inside a list on the third line, so the error still knows the open property. In
    // the next row the property's start tag is never completed, and its field stays empty.
    QTest::newRow("broken inside a property")
        << QByteArray("<object class=\"T\" name=\"A\">\n<property name=\"L\">\n<item value=\"1\"></property>")
        << "A" << "L" << "line 3: ";
    QTest::newRow("cut short") << QByteArray(R"(<object class="T" name="A"><property name="L")")
                               << "A" << "" << "line 1: ";
    // Entities that multiply themselves are refused, not expanded.
    QTest::newRow("entity bomb")
        << QByteArray("<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                      "<object class=\"T\" name=\"A\"><property name=\"V\" value=\"&f;\"/></object>")
        << "A" << "" << "line 1: ";
}

// Each rule of the stored format fails the reading with the record, the field and the line.
void tst_layouts::readerRefusesWhatIsNotADescription() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, record);
    QFETCH(QString, field);
    QFETCH(QString, message);
    const auto stored = DescriptionReader(":/layouts").readData(xml, "fixture.xml");
    QVERIFY(!stored.ok());
    QCOMPARE(stored.error.file, QString("fixture.xml"));
    QCOMPARE(stored.error.record, record);
    QCOMPARE(stored.error.field, field);
    // The expected text may stand at either end, because a message can carry a line prefix that
    // the table leaves out, while the parser's errors are known by that prefix alone.
    QVERIFY2(stored.error.message.startsWith(message) || stored.error.message.endsWith(message),
             qPrintable(stored.error.message));
    // Where the table gives only the prefix, more text has to follow it, so an error with a line
    // number but no explanation fails.
    QVERIFY(stored.error.message.size() > message.size() || !message.endsWith(": "));
}

// Objects and properties keep their stored order and the line they start on; an item's own
// content, text between elements and comments are passed over; an include takes the place of
// the element that names it.
void tst_layouts::readerKeepsOrderItemsAndLines() {
    // The literal for the caption is split after \xc3\xa9 because a hexadecimal escape takes in
    // every hex digit that follows, and the d of "dica" is one. The caption mixes character
    // references, an entity and raw UTF-8, and ends in a blank that must be kept.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<object class=\"TGroupBox\" name=\"G\">\n"
                           "  <!-- a comment -->\n"
                           "  <property name=\"Caption\" value=\"Evolu&#231;&#227;o &amp; M\xc3\xa9" "dica \"/>\n"
                           "  <property name=\"L\"><item value=\"a\"><note/>text</item><item value=\"\"/></property>\n"
                           "  stray text\n"
                           "  <object class=\"TBitBtn\" name=\"B\"/>\n"
                           "  <include file=\"QuickRep6.xml\"><ignored/></include>\n"
                           "  <object class=\"TBitBtn\" name=\"C\"></object>\n"
                           "</object>\n";
    const auto stored = DescriptionReader(":/layouts").readData(xml, "window.xml");
    QVERIFY2(stored.ok(), qPrintable(stored.error.toString()));
    const StoredObject& g = *stored.value;
    QCOMPARE(g.line, 2);
    QCOMPARE(g.properties.size(), std::size_t(2));
    QCOMPARE(g.properties[0].value, QString::fromUtf8("Evolução & Médica "));
    QCOMPARE(g.properties[0].line, 4);
    QVERIFY(!g.properties[0].isList);
    QVERIFY(g.properties[1].isList);
    // The empty item stays in the list as an empty text; dropping it would shift the items that
    // follow.
    QCOMPARE(g.properties[1].items, QStringList({"a", ""}));
    QCOMPARE(g.children.size(), std::size_t(3));
    QCOMPARE(g.children[0].name, QString("B"));
    QCOMPARE(g.children[0].line, 7);
    QCOMPARE(g.children[1].name, QString("QuickRep6"));
    QCOMPARE(g.children[1].file, QString("QuickRep6.xml"));
    QCOMPARE(g.children[1].line, 2);
    QVERIFY(!g.children[1].children.empty());
    QCOMPARE(g.children[2].name, QString("C"));
    // After the include the reader has to return to the outer file name, otherwise later objects
    // would be attributed to the included file.
    QCOMPARE(g.children[2].file, QString("window.xml"));
}

// Runs the tests under a QCoreApplication without a window system, so nothing in this class may
// create widgets or use screen fonts. The moc file is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(tst_layouts)
#include "tst_layouts.moc"
