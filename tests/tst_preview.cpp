// The print preview window and the modal preview request: what the window shows and offers,
// paging and keys, the hooks of its printing commands, failures, and the three forms' previews.
// Runs with no CUPS scheduler reachable (tst_preview.cmake): no printer is installed.
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <stdexcept>

#include "ErrorBoxCapture.h"
#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "PreviewTestSupport.h"
#include "platform/ScreenCursor.h"
#include "platform/StandardErrorBox.h"
#include "preview/OutputPaperChoice.h"
#include "preview/PreviewActions.h"
#include "preview/PreviewRequest.h"
#include "preview/TQRPreview.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"
#include "preview/ZoomRules.h"
#include "report/PageRecorder.h"

namespace {

// Each instance loads the three forms afresh, so settings or busy marks left by one test do not
// reach the next. Tests declare it before the printer and the preview, so that the forms are
// destroyed after the objects that use them.
struct Reports {
    GenerationReport prescription = loadGenerationReport("qPrescricaoMedica.xml");
    GenerationReport nursing = loadGenerationReport("QuickRep6.xml");
    GenerationReport medical = loadGenerationReport("QuickRep1.xml");

    // Only two names are compared. Any other string gives the medical form, so a row for a further
    // form needs a branch of its own here.
    TQuickRep& byName(const QString& name) {
        if (name == "qPrescricaoMedica") return *prescription;
        if (name == "QuickRep6") return *nursing;
        return *medical;
    }
};

// Pages of distinct sizes, so that a test can tell which one the view holds.
std::vector<PagePicture> loadedPages(int count) {
    // Page i is 816 + i pixels wide: the first is 816, the second 817, the third 818. The width
    // alone therefore names the page. 816 by 1056 is Letter, 8.5 by 11 inches, at 96 dpi.
    std::vector<PagePicture> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(*PageRecorder::record(QSize(816 + i, 1056), 96, [&](QPainter& painter) {
            painter.fillRect(QRect(10, 10, 10 + i, 10), Qt::black);
        }));
    return pages;
}

// Gives null when no tool button has that object name. The Close button is a QPushButton, so it
// cannot be found this way.
QToolButton* toolButton(QWidget& window, const char* name) {
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

// Paging commands by name: a button's object name, or a key with "Ctrl+" for Ctrl alone.
void command(TQRStandardPreview& preview, const QString& name) {
    // Names in this table are sent as keys. Any other name is taken as the object name of a
    // button, so the data tables can mix both kinds in one list.
    static const QMap<QString, Qt::Key> keys{{"PgUp", Qt::Key_PageUp},
                                             {"PgDn", Qt::Key_PageDown},
                                             {"Home", Qt::Key_Home},
                                             {"End", Qt::Key_End}};
    QString key = name;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (key.startsWith("Ctrl+")) {
        modifiers = Qt::ControlModifier;
        // Drops the five characters of "Ctrl+", so "Ctrl+PgDn" becomes the table name "PgDn" with
        // the Control modifier.
        key = key.mid(5);
    }
    if (keys.contains(key)) {
        // To a control inside the window: the window sees the key first.
        QTest::keyClick(preview.pageView()->viewport(), keys.value(key), modifiers);
        return;
    }
    QToolButton* button = toolButton(preview, qPrintable(name));
    // A failed check here returns from this helper only. The calling test goes on, but QTest has
    // already recorded the failure.
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

// QTest runs the slots in the order declared. A slot ending in _data fills the rows for the test
// of the same name, and cleanup() runs after each row, not just after each test.
class tst_Preview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void outputPaperChoice_data();
    void outputPaperChoice();
    void noPrinterKeepsTheFormsPaper_data();
    void noPrinterKeepsTheFormsPaper();

    void windowFrame();
    void toolbarButtons();
    void toolbarIconsAreDrawnOnce();
    void zoomButtonsAreExclusive();
    void openingStateUntilPageArrives();
    void pagingOnOnePageForm_data();
    void pagingOnOnePageForm();
    void keysReachWindowBeforeControls();
    void pagingOverLoadedPages_data();
    void pagingOverLoadedPages();
    void loadedPagesOutliveGeneration();
    void actionsReachTheirHooks_data();
    void actionsReachTheirHooks();
    void failingActionShowsErrorBox();
    void closeDuringActionWaitsForIt();

    void eachReportOpensItsOwnPreview_data();
    void eachReportOpensItsOwnPreview();
    void closingWays_data();
    void closingWays();
    void failedGenerationIsReported();
};

// A failure here keeps the other tests from running. With a printer installed, the expected papers
// would no longer follow from the forms alone, and the checks that none is installed would fail.
void tst_Preview::initTestCase() {
    REQUIRE_PINNED_FONTS();
    QVERIFY2(QPrinterInfo::availablePrinters().isEmpty(),
             "these tests expect no reachable printing system (CUPS_SERVER=127.0.0.1:1)");
}

// Puts back what tests change for the whole process: the generation hook, the preview actions and
// the screen cursor. The wait comes before the next test starts, so a run left over from this one
// cannot reach into it.
void tst_Preview::cleanup() {
    // failedGenerationIsReported() leaves a hook that throws. If it stayed, the generations of
    // later tests would fail too.
    PreviewGeneration::setBeforeComposeHook({});
    QVERIFY(PreviewGeneration::waitUntilIdle(std::chrono::seconds(30)));
    // The hooks set by actionsReachTheirHooks() hold references to that test's local variables, so
    // they must not stay in place once it has returned.
    setPreviewActions({});
    // eachReportOpensItsOwnPreview() ends with the hourglass still set, because it checks that the
    // preview gives it back.
    ScreenCursor::setCursor(crDefault);
}

// Lengths are in tenths of a millimetre. The printer's paper is given upright, the expected paper
// as it lies: A4 is 2100 by 2970 upright and 2970 by 2100 in landscape.
void tst_Preview::outputPaperChoice_data() {
    using O = TPrinterOrientation;
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("settable");
    QTest::addColumn<double>("printerWidth");
    QTest::addColumn<double>("printerLength");
    QTest::addColumn<int>("expectedPaper");
    QTest::addColumn<int>("expectedOrientation");
    QTest::addColumn<double>("expectedWidth");  // as it lies
    QTest::addColumn<double>("expectedLength");
    const int a4 = int(TQRPaperSize::A4), letter = int(TQRPaperSize::Letter);
    const int portrait = int(O::poPortrait), landscape = int(O::poLandscape);
    // The printer's paper is Letter here and the form's is A4, so a choice that wrongly took the
    // printer's measures would show. The next row swaps the two.
    QTest::newRow("no printer: the form's A4 landscape")
        << a4 << landscape << false << false << false << 2159.0 << 2794.0 << a4 << landscape
        << 2970.0 << 2100.0;
    QTest::newRow("no printer: the form's Letter portrait")
        << letter << portrait << false << false << false << 2100.0 << 2970.0 << letter << portrait
        << 2159.0 << 2794.0;
    QTest::newRow("printer offers the paper and the orientation")
        << a4 << landscape << true << true << true << 2159.0 << 2794.0 << a4 << landscape << 2970.0
        << 2100.0;
    // The printer's own 2159 by 2794 replaces the A4 and is recognised as Letter, but the form's
    // landscape is kept, so the result is 2794 wide and 2159 long.
    QTest::newRow("paper not offered: the printer's Letter, turned")
        << a4 << landscape << true << false << true << 2159.0 << 2794.0 << letter << landscape
        << 2794.0 << 2159.0;
    // The paper is offered, so A4 stays. Only the turn is lost, and the page lies 2100 by 2970.
    QTest::newRow("orientation not settable: portrait")
        << a4 << landscape << true << true << false << 2159.0 << 2794.0 << a4 << portrait << 2100.0
        << 2970.0;
    // 1000 by 1500 matches no named paper. The choice is then Custom and carries the printer's
    // measures through unchanged.
    QTest::newRow("printer's paper has no name")
        << a4 << portrait << true << false << true << 1000.0 << 1500.0 << int(TQRPaperSize::Custom)
        << portrait << 1000.0 << 1500.0;
}

void tst_Preview::outputPaperChoice() {
    QFETCH(int, paper);
    QFETCH(int, orientation);
    QFETCH(bool, installed);
    QFETCH(bool, supported);
    QFETCH(bool, settable);
    QFETCH(double, printerWidth);
    QFETCH(double, printerLength);
    QFETCH(int, expectedPaper);
    QFETCH(int, expectedOrientation);
    QFETCH(double, expectedWidth);
    QFETCH(double, expectedLength);
    // The whole decision is made from this structure, which is why the rows about an installed
    // printer can run on a machine that has none.
    PaperChoiceInput in;
    in.reportPaper = TQRPaperSize(paper);
    in.reportOrientation = TPrinterOrientation(orientation);
    in.printerInstalled = installed;
    in.paperSupported = supported;
    in.orientationSettable = settable;
    in.printerPortraitWidth = printerWidth;
    in.printerPortraitLength = printerLength;
    const OutputPaper out = chooseOutputPaper(in);
    // The enums travel as int because the data columns are declared as int, and a failed
    // comparison then prints the numbers.
    QCOMPARE(int(out.paper), expectedPaper);
    QCOMPARE(int(out.orientation), expectedOrientation);
    QCOMPARE(out.width(), expectedWidth);
    QCOMPARE(out.length(), expectedLength);
}

// The prescription is an A4 form in landscape, the two notes are Letter in portrait, so both a
// turned and an upright paper are covered.
void tst_Preview::noPrinterKeepsTheFormsPaper_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("length");
    QTest::newRow("prescription") << "qPrescricaoMedica.xml" << 2970.0 << 2100.0;
    QTest::newRow("nursing notes") << "QuickRep6.xml" << 2159.0 << 2794.0;
    QTest::newRow("medical notes") << "QuickRep1.xml" << 2159.0 << 2794.0;
}

// Checks through a real TQRPrinter what outputPaperChoice() checks on bare values: with no
// printer, the paper applied is the one stored in the form.
void tst_Preview::noPrinterKeepsTheFormsPaper() {
    QFETCH(QString, form);
    QFETCH(double, width);
    QFETCH(double, length);
    const auto report = loadStoredReport(form);
    TQRPrinter printer;
    QVERIFY(!printer.printerInstalled());
    printer.applyPrinterValues(*report);
    // Applying the form's values must not bring a printer object into being when none is
    // installed.
    QVERIFY(!printer.printer());
    QCOMPARE(printer.outputPaper().width(), width);
    QCOMPARE(printer.outputPaper().length(), length);
}

// The TQRPrinter handed in has no generated report, so the panels show their first texts, "0%" and
// "Page".
void tst_Preview::windowFrame() {
    TQRStandardPreview preview(std::make_shared<TQRPrinter>());
    QCOMPARE(preview.windowTitle(), QStringLiteral("Print Preview"));
    // The maximised state is already set before show(), so the window opens maximised and is not
    // enlarged afterwards.
    QVERIFY(preview.windowState() & Qt::WindowMaximized);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QVERIFY(preview.isMaximized());
    // The geometry the window would return to can be read while it is still maximised, so the test
    // need not restore it.
    const QRect restored = preview.normalGeometry();
    QCOMPARE(restored.size(), QSize(652, 579));
    const QPoint screenCentre = preview.screen()->geometry().center();
    // One pixel of slack, since QRect::center() works in whole pixels and rounds when a side is
    // even, as the width of 652 is.
    QVERIFY(qAbs(restored.center().x() - screenCentre.x()) <= 1);
    QVERIFY(qAbs(restored.center().y() - screenCentre.y()) <= 1);
    // A window whose least and greatest sizes are equal cannot be resized, so it is enough that
    // they differ.
    QVERIFY(preview.minimumSize() != preview.maximumSize());  // resizable
    QVERIFY(preview.findChild<TQRPreview*>("QRPreview"));
    // The page view fills the middle: the whole width, between toolbar and status bar.
    QCOMPARE(preview.pageView()->width(), preview.width());

    auto* status = preview.findChild<QStatusBar*>("StatusBar");
    QVERIFY(status);
    auto* progress = status->findChild<QLabel*>("ProgressPanel");
    auto* page = status->findChild<QLabel*>("PagePanel");
    QVERIFY(progress && page);
    QCOMPARE(progress->text(), QStringLiteral("0%"));
    QCOMPARE(progress->width(), 40);
    QVERIFY(progress->alignment() & Qt::AlignRight);
    QCOMPARE(page->text(), QStringLiteral("Page"));
    // The progress panel must end before the page panel begins: progress on the left, with no
    // overlap.
    QVERIFY(progress->geometry().right() < page->geometry().left());
}

void tst_Preview::toolbarButtons() {
    TQRStandardPreview preview(std::make_shared<TQRPrinter>());
    auto* bar = preview.findChild<QToolBar*>();
    QVERIFY(bar);
    // Left to right, "|" for a divider.
    QStringList order;
    // Dividers are sorted out first, because only the other actions stand for a named button whose
    // objectName() means something here.
    for (QAction* action : bar->actions())
        order << (action->isSeparator() ? QStringLiteral("|")
                                        : bar->widgetForAction(action)->objectName());
    // ToolButton2 is the "Next page" button, as its hint in the table below shows. Tests that page
    // forward click it by this name.
    QCOMPARE(order, QStringList({"|", "ZoomFit", "Zoom100", "ZoomToWidth", "|", "FirstPage",
                                 "PreviousPage", "ToolButton2", "LastPage", "|", "PrintSetup",
                                 "Print", "|", "SaveReport", "LoadReport", "|", "ExitButton"}));

    const QList<std::pair<const char*, QString>> hints{{"ZoomFit", "Zoom to fit"},
                                                       {"Zoom100", "100%"},
                                                       {"ZoomToWidth", "Zoom to width"},
                                                       {"FirstPage", "First page"},
                                                       {"PreviousPage", "Previous page"},
                                                       {"ToolButton2", "Next page"},
                                                       {"LastPage", "Last page"},
                                                       {"PrintSetup", "Printer setup"},
                                                       {"Print", "Print"},
                                                       {"SaveReport", "Save Report"},
                                                       {"LoadReport", "Load Report"}};
    // The object names decide what each button must be: those starting with "Zoom" can be checked,
    // those starting with "Print" are disabled, and the rest are plain enabled buttons.
    for (const auto& [name, hint] : hints) {
        QToolButton* button = toolButton(preview, name);
        QVERIFY2(button, name);
        QCOMPARE(button->toolTip(), hint);
        QVERIFY2(!button->icon().isNull(), name);
        QVERIFY2(button->autoRaise(), name);  // flat
        const bool zoom = QByteArray(name).startsWith("Zoom");
        QCOMPARE(button->isCheckable(), zoom);
        // Zoom to width is the one pressed at the start, even though no page is there to be
        // zoomed.
        QCOMPARE(button->isChecked(), QByteArray(name) == "ZoomToWidth");
        // The prefix covers both PrintSetup and Print. They stay disabled until there is a report
        // to print, and this window has none.
        const bool printing = QByteArray(name).startsWith("Print");
        QCOMPARE(button->isEnabled(), !printing);
    }

    auto* exit = preview.findChild<QPushButton*>("ExitButton");
    QVERIFY(exit);
    // The ampersand makes Alt+C press the button, which closingWays() relies on.
    QCOMPARE(exit->text(), QStringLiteral("&Close"));
    QCOMPARE(exit->size(), QSize(40, 22));
    QVERIFY(exit->toolTip().isEmpty());
}

// Qt caches an icon's scaled pixmaps by the icon: previews that drew their own would fill
// that cache a little more with every preview opened.
void tst_Preview::toolbarIconsAreDrawnOnce() {
    // Collects the keys in the order findChildren() gives the buttons, so comparing two lists also
    // compares which button has which icon.
    const auto iconKeys = [](const TQRStandardPreview& preview) {
        QList<qint64> keys;
        for (QToolButton* button : preview.findChildren<QToolButton*>())
            if (!button->objectName().startsWith(QLatin1String("qt_")))  // Qt's own
                keys << button->icon().cacheKey();
        return keys;
    };
    // The keys are kept outside the block so that the first window is gone before the second
    // opens. Equal keys then mean that the icons live longer than any one window.
    QList<qint64> first;
    {
        TQRStandardPreview preview(std::make_shared<TQRPrinter>());
        first = iconKeys(preview);
    }
    // Eleven tool buttons: three for zoom, four for paging, two for printing, and save and load.
    QCOMPARE(first.size(), 11);
    // A set drops duplicates, so eleven entries mean that no two buttons share a drawing.
    QCOMPARE(QSet<qint64>(first.cbegin(), first.cend()).size(), 11);
    TQRStandardPreview second(std::make_shared<TQRPrinter>());
    QCOMPARE(iconKeys(second), first);
}

void tst_Preview::zoomButtonsAreExclusive() {
    Reports reports;
    const auto printer = generated(*reports.medical);
    QVERIFY(printer);
    TQRStandardPreview preview(printer);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QToolButton* fit = toolButton(preview, "ZoomFit");
    QToolButton* hundred = toolButton(preview, "Zoom100");
    QToolButton* width = toolButton(preview, "ZoomToWidth");
    // The size of the view itself, not of its viewport, so scroll bars that come and go with the
    // zoom do not alter it.
    const QSize view = preview.pageView()->size();

    QTest::mouseClick(fit, Qt::LeftButton);
    QVERIFY(fit->isChecked() && !hundred->isChecked() && !width->isChecked());
    QCOMPARE(preview.pageView()->mode(), zoom::Mode::Fit);
    // The expected zoom is calculated, not written as a number, because the view's size depends on
    // the screen. 2159 and 2794 are the Letter page in tenths of a millimetre, 96 the resolution.
    QCOMPARE(preview.pageView()->zoom(), zoom::zoomFor(zoom::Mode::Fit, 0, view, 2159, 2794, 96));

    QTest::mouseClick(hundred, Qt::LeftButton);
    QVERIFY(!fit->isChecked() && hundred->isChecked() && !width->isChecked());
    QCOMPARE(preview.pageView()->zoom(), 100);
    // 100% is a fixed zoom, unlike the other two buttons, whose modes follow the size of the view.
    QCOMPARE(preview.pageView()->mode(), zoom::Mode::Fixed);

    QTest::mouseClick(width, Qt::LeftButton);
    QVERIFY(!fit->isChecked() && !hundred->isChecked() && width->isChecked());
    QCOMPARE(preview.pageView()->zoom(), zoom::zoomFor(zoom::Mode::Width, 0, view, 2159, 2794, 96));
    // Pressed again it stays pressed.
    QTest::mouseClick(width, Qt::LeftButton);
    // A click on a checkable button normally releases it. Here one of the three must stay pressed,
    // so the click must leave it down.
    QVERIFY(width->isChecked());
}

// The gate holds the generation before its page is ready. That lets the test look at the empty
// window for as long as it needs, and then at the same window once the page has come.
void tst_Preview::openingStateUntilPageArrives() {
    Reports reports;
    // Must exist before startGeneration(), or the run could go past the point where it is to be
    // held.
    GenerationGate gate;
    const auto printer = startGeneration(*reports.nursing);
    QVERIFY(printer);
    QVERIFY(gate.waitArrived());

    TQRStandardPreview preview(printer);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.pageView()->zoom(), 100);
    // Zoom to width shows as pressed, yet the view stays at a fixed 100 until a page arrives. The
    // mode becomes Width only after release().
    QCOMPARE(preview.pageView()->mode(), zoom::Mode::Fixed);
    QVERIFY(toolButton(preview, "ZoomToWidth")->isChecked());
    QVERIFY(!toolButton(preview, "PrintSetup")->isEnabled());
    QVERIFY(!toolButton(preview, "Print")->isEnabled());
    QVERIFY(!preview.pageView()->isPageLoaded());
    QCOMPARE(preview.progressText(), QStringLiteral("0%"));
    QCOMPARE(preview.pageLine(), QStringLiteral("Page"));
    // Nothing is drawn: the view shows its own background only.
    QImage empty(preview.pageView()->viewport()->size(), QImage::Format_RGB32);
    preview.pageView()->viewport()->render(&empty);
    // One corner pixel serves as the reference, so the test does not depend on the colour of the
    // desktop's theme.
    const QRgb background = empty.pixel(0, 0);
    // Every fifth pixel in both directions is compared, a twenty-fifth of the picture, which keeps
    // the number of comparisons moderate.
    for (int y = 0; y < empty.height(); y += 5)
        for (int x = 0; x < empty.width(); x += 5) QCOMPARE(empty.pixel(x, y), background);

    gate.release();
    // The page reaches the window through the event loop, so these checks repeat while events are
    // processed instead of looking once.
    QTRY_VERIFY(preview.pageView()->isPageLoaded());
    QTRY_COMPARE(preview.pageLine(), QStringLiteral("Page 1 of 1"));
    QTRY_VERIFY(toolButton(preview, "PrintSetup")->isEnabled());
    QVERIFY(toolButton(preview, "Print")->isEnabled());
    QCOMPARE(preview.pageView()->mode(), zoom::Mode::Width);
    QCOMPARE(preview.pageView()->zoom(),
             zoom::zoomFor(zoom::Mode::Width, 0, preview.pageView()->size(), 2159, 2794, 96));
    QCOMPARE(preview.progressText(), QStringLiteral("0%"));
    QImage drawn(preview.pageView()->viewport()->size(), QImage::Format_RGB32);
    preview.pageView()->viewport()->render(&drawn);
    // The page need not start at the viewport's origin, so the place of its corner is asked of the
    // view.
    const QPoint corner = preview.pageView()->picturePosition();
    QCOMPARE(drawn.pixel(corner), qRgb(0, 0, 0));  // the outline's corner
}

void tst_Preview::pagingOnOnePageForm_data() {
    QTest::addColumn<QString>("command");
    for (const char* c : {"FirstPage", "PreviousPage", "ToolButton2", "LastPage", "PgUp",
                          "Ctrl+PgUp", "PgDn", "Ctrl+PgDn", "Home", "End"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

// The one page is first and last at once, so each command has nowhere to go and must leave the
// page, the status texts and the window as they were.
void tst_Preview::pagingOnOnePageForm() {
    QFETCH(QString, command);
    Reports reports;
    const auto printer = generated(*reports.prescription);
    QVERIFY(printer);
    TQRStandardPreview preview(printer);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.pageLine(), QStringLiteral("Page 1 of 1"));
    const PagePicture* shown = preview.pageView()->loadedPage();
    QVERIFY(shown);
    // The size is copied before the commands run, so the later comparison does not rest on a
    // pointer to a page that paging may have replaced.
    const QSize shownSize = shown->sizePx;

    ::command(preview, command);
    ::command(preview, command);
    // The command was sent twice, so a counter that slipped past the end on the first press would
    // show on the second.
    QCOMPARE(preview.currentPage(), 1);
    QVERIFY(preview.pageView()->isPageLoaded());
    QCOMPARE(preview.pageView()->loadedPage()->sizePx, shownSize);
    QCOMPARE(preview.pageLine(), QStringLiteral("Page 1 of 1"));
    QCOMPARE(preview.progressText(), QStringLiteral("0%"));
    QVERIFY(preview.isVisible());
}

void tst_Preview::keysReachWindowBeforeControls() {
    Reports reports;
    const auto printer = generated(*reports.medical);
    QVERIFY(printer);
    TQRStandardPreview preview(printer);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // The scroll bar tells who took a key: its value stays 0 when the window keeps the key and
    // rises when the view gets it.
    QScrollBar* vertical = preview.pageView()->verticalScrollBar();
    QVERIFY(vertical->maximum() > 0);  // the page is taller than the view at width zoom

    // Page Down would scroll the view down a page; the window takes it as "next page".
    QTest::keyClick(preview.pageView()->viewport(), Qt::Key_PageDown);
    QCOMPARE(vertical->value(), 0);
    QTest::keyClick(preview.pageView()->viewport(), Qt::Key_End);
    QCOMPARE(vertical->value(), 0);
    // Keys the window does not take still reach the view.
    QTest::keyClick(preview.pageView()->viewport(), Qt::Key_Down);
    QVERIFY(vertical->value() > 0);
}

// The commands start on page 1 of three, and the second column is the page they must end on.
void tst_Preview::pagingOverLoadedPages_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("expected");
    QTest::newRow("next") << QStringList{"ToolButton2"} << 2;
    // Goes 1, 2, 3 and is then held at 3 for the last two presses.
    QTest::newRow("next past the end") << QStringList{"ToolButton2", "PgDn", "PgDn", "PgDn"} << 3;
    QTest::newRow("previous before the start") << QStringList{"PreviousPage", "PgUp"} << 1;
    QTest::newRow("last") << QStringList{"LastPage"} << 3;
    QTest::newRow("last then previous") << QStringList{"LastPage", "PreviousPage"} << 2;
    QTest::newRow("Ctrl+Page Down") << QStringList{"Ctrl+PgDn"} << 3;
    // End goes to 3 first, so that Ctrl+Page Up has a distance to cover and lands on 1, not on 2.
    QTest::newRow("Ctrl+Page Up") << QStringList{"End", "Ctrl+PgUp"} << 1;
    QTest::newRow("End then Home") << QStringList{"End", "Home"} << 1;
    // Goes 1, 2, 3 and back to 2, so the way back starts from a page reached by paging.
    QTest::newRow("Page Down then Page Up") << QStringList{"PgDn", "PgDn", "PgUp"} << 2;
    QTest::newRow("first") << QStringList{"LastPage", "FirstPage"} << 1;
}

void tst_Preview::pagingOverLoadedPages() {
    QFETCH(QStringList, commands);
    QFETCH(int, expected);
    Reports reports;
    const auto printer = generated(*reports.medical);
    QVERIFY(printer);
    TQRStandardPreview preview(printer);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // Checked before the load, so that finding the button disabled afterwards can be put down to
    // the loaded pages.
    QVERIFY(toolButton(preview, "PrintSetup")->isEnabled());

    // Three loaded pages take the place of the one generated page, and the view starts again at
    // the first.
    preview.showLoadedPages(loadedPages(3),
                            OutputPaper::of(TQRPaperSize::Letter, TPrinterOrientation::poPortrait));
    QCOMPARE(preview.pageLine(), QStringLiteral("Page 1 of 3"));
    QCOMPARE(preview.pageView()->loadedPage()->sizePx.width(), 816);
    // Loaded pages can be printed, but printer setup is not offered for them.
    QVERIFY(!toolButton(preview, "PrintSetup")->isEnabled());
    QVERIFY(toolButton(preview, "Print")->isEnabled());
    QVERIFY(printer->pagesLoaded());
    QCOMPARE(printer->status(), TQRPrinterStatus::Finished);

    for (const QString& c : commands) ::command(preview, c);
    QCOMPARE(preview.currentPage(), expected);
    // The width proves that the view holds the right page, not just that the counter moved: page 3
    // must be 816 + 3 - 1 = 818 wide.
    QCOMPARE(preview.pageView()->loadedPage()->sizePx.width(), 816 + expected - 1);
    QCOMPARE(preview.pageLine(), QStringLiteral("Page %1 of 3").arg(expected));
    // A page that has just been turned to is shown from its top.
    QCOMPARE(preview.pageView()->verticalScrollBar()->value(), 0);
}

// Loads pages while a generation is still held at the gate. The load must stop that run, and
// nothing the run reports later may replace the loaded pages.
void tst_Preview::loadedPagesOutliveGeneration() {
    Reports reports;
    GenerationGate gate;
    const auto printer = startGeneration(*reports.medical);
    QVERIFY(printer);
    QVERIFY(gate.waitArrived());
    TQRStandardPreview preview(printer);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));

    preview.showLoadedPages(loadedPages(2),
                            OutputPaper::of(TQRPaperSize::Letter, TPrinterOrientation::poPortrait));
    QVERIFY(printer->stopRequested());
    gate.release();
    // Lets the stopped run finish and hands over its queued messages now. Without this the checks
    // below could pass merely because a late message had not yet come.
    QVERIFY(deliverEveryNotice());  // any of the stopped run among them
    QVERIFY(!reports.medical->isBusy());

    // Both the printer object and the view are checked, because a late result could overwrite
    // either one. 817 is the width of the second loaded page.
    QCOMPARE(printer->pageCount(), 2);
    QCOMPARE(printer->pages().at(1).sizePx.width(), 817);
    QCOMPARE(preview.pageLine(), QStringLiteral("Page 1 of 2"));
    QCOMPARE(preview.pageView()->loadedPage()->sizePx.width(), 816);
    QVERIFY(!toolButton(preview, "PrintSetup")->isEnabled());
    QVERIFY(toolButton(preview, "Print")->isEnabled());
}

void tst_Preview::actionsReachTheirHooks_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::newRow("PrintSetup") << "PrintSetup"
                                << "printerSetup";
    QTest::newRow("Print") << "Print"
                           << "print";
    QTest::newRow("SaveReport") << "SaveReport"
                                << "save";
    QTest::newRow("LoadReport") << "LoadReport"
                                << "load";
}

// Each row clicks one button and expects exactly one hook to have run, so a button wired to a
// neighbour's hook fails by name.
void tst_Preview::actionsReachTheirHooks() {
    QFETCH(QString, button);
    QFETCH(QString, action);
    Reports reports;
    QStringList called;
    TQRStandardPreview* reached = nullptr;
    TQuickRep* reachedReport = nullptr;
    // Makes a hook that writes down its own name. The name is captured by value because the
    // parameter is gone when the hook runs. The rest is captured by reference, for the test to
    // read afterwards.
    const auto record = [&](const QString& name) {
        return [&, name](TQRStandardPreview& p) {
            called << name;
            reached = &p;
            // Read inside the hook, while the window surely exists. After the modal call the test
            // only asks whether the window pointer was set.
            reachedReport = p.report();
        };
    };
    // The order of the four is fixed: printer setup, print, save, load.
    setPreviewActions({record("printerSetup"), record("print"), record("save"), record("load")});

    // Through the preview request, as the commands reach them.
    WhenPreviewOpens answer([&](TQRStandardPreview& p) {
        // The printing buttons are disabled until the page has arrived. If the wait runs out, the
        // click is skipped but the preview is still closed, so the test fails on the empty list
        // instead of hanging.
        if (QTest::qWaitFor([&] { return toolButton(p, "Print")->isEnabled(); }, 10000))
            QTest::mouseClick(toolButton(p, qPrintable(button)), Qt::LeftButton);
        closePreview(p);
    });
    // Returns only when the preview has closed, so the closure above has to be in place before
    // this call.
    previewReportModal(*reports.nursing, nullptr);
    QCOMPARE(answer.seen(), 1);
    QCOMPARE(called, QStringList{action});
    QVERIFY(reached);
    QCOMPARE(reachedReport, reports.nursing.get());
}

// The hooks are set on this window's own actions, not through setPreviewActions(), so they apply
// to it alone.
void tst_Preview::failingActionShowsErrorBox() {
    Reports reports;
    ErrorBoxes boxes;
    const auto printer = generated(*reports.medical);
    QVERIFY(printer);
    TQRStandardPreview preview(printer);
    // This message has no full stop and the next one has. The box adds one only where it is
    // missing: "Sem papel" becomes "Sem papel.", while "Disco cheio." stays as it is.
    preview.actions.print = [](TQRStandardPreview&) { throw std::runtime_error("Sem papel"); };
    preview.actions.save = [](TQRStandardPreview&) { throw std::runtime_error("Disco cheio."); };
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));

    QTest::mouseClick(toolButton(preview, "Print"), Qt::LeftButton);
    QTest::mouseClick(toolButton(preview, "SaveReport"), Qt::LeftButton);
    QCOMPARE(boxes.captions, QStringList({"Prelario Torvi", "Prelario Torvi"}));
    QCOMPARE(boxes.texts, QStringList({"Sem papel.", "Disco cheio."}));
    // An exception from an action ends in a message. It does not take the preview down with it.
    QVERIFY(preview.isVisible());
}

// A close asked for while an action runs is held back until the action returns, so the hook never
// works on a window that is already gone.
void tst_Preview::closeDuringActionWaitsForIt() {
    Reports reports;
    const auto printer = generated(*reports.medical);
    QVERIFY(printer);
    TQRStandardPreview preview(printer);
    bool visibleAfterClose = false;
    preview.actions.print = [&](TQRStandardPreview& p) {
        p.close();  // the close box, pressed while the print lets input through
        visibleAfterClose = p.isVisible();
    };
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QTest::mouseClick(toolButton(preview, "Print"), Qt::LeftButton);
    QVERIFY(visibleAfterClose);
    // The close was put off, not dropped: once the click has returned, the window is hidden.
    QVERIFY(!preview.isVisible());
}

// Page sizes are pixels at 96 dpi. A4 in landscape is 297 mm / 25.4 * 96 = 1122.5, so 1123, by 210
// mm, 793.7, so 794. Letter gives 816 by 1056 exactly.
void tst_Preview::eachReportOpensItsOwnPreview_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QSize>("pagePx");
    QTest::newRow("prescription") << "qPrescricaoMedica" << QSize(1123, 794);
    QTest::newRow("nursing notes") << "QuickRep6" << QSize(816, 1056);
    QTest::newRow("medical notes") << "QuickRep1" << QSize(816, 1056);
}

void tst_Preview::eachReportOpensItsOwnPreview() {
    QFETCH(QString, report);
    QFETCH(QSize, pagePx);
    Reports reports;
    TQuickRep& target = reports.byName(report);

    QWidget mainWindow;
    mainWindow.setWindowTitle("main");
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    mainWindow.activateWindow();
    // The main window has to be active first, or the check that it becomes active again after the
    // preview would prove nothing.
    QTRY_COMPARE(QApplication::activeWindow(), &mainWindow);
    ScreenCursor::setCursor(crHourGlass);  // as the command sets it

    // Values are noted while the preview is open and checked after it has closed, because a failed
    // QVERIFY inside the closure would return before closePreview(). The starting values are wrong
    // answers: zoom is 0 and widthZoom is -1, so they cannot match by accident.
    struct Seen {
        TQuickRep* report = nullptr;
        QString title;
        bool maximised = false;
        bool modal = false;
        bool mainEnabled = true;
        int cursor = 1;
        bool installed = true;
        bool loaded = false;
        QSize pagePx;
        QString line;
        zoom::Mode mode = zoom::Mode::Fixed;
        int zoom = 0;
        int widthZoom = -1;
    } seen;
    WhenPreviewOpens answer([&](TQRStandardPreview& p) {
        seen.report = p.report();
        seen.title = p.windowTitle();
        seen.maximised = p.isMaximized();
        seen.modal = p.isModal();
        seen.mainEnabled = mainWindow.isEnabled();
        seen.cursor = ScreenCursor::cursor();
        seen.installed = p.printerObject()->printerInstalled();
        seen.loaded = QTest::qWaitFor([&] { return p.pageView()->isPageLoaded(); }, 10000);
        // There is a page to read only if the wait succeeded. Otherwise the size stays invalid and
        // the test fails below.
        if (seen.loaded) seen.pagePx = p.pageView()->loadedPage()->sizePx;
        seen.line = p.pageLine();
        seen.mode = p.pageView()->mode();
        seen.zoom = p.pageView()->zoom();
        const OutputPaper& paper = p.printerObject()->outputPaper();
        // Calculated here, from the view's size at this moment, because the view is gone by the
        // time the two zooms are compared.
        seen.widthZoom = zoom::zoomFor(zoom::Mode::Width, 0, p.pageView()->size(), paper.width(),
                                       paper.length(), 96);
        closePreview(p);
    });
    previewReportModal(target, &mainWindow);

    QCOMPARE(answer.seen(), 1);
    QCOMPARE(seen.report, &target);
    QCOMPARE(seen.title, QStringLiteral("Print Preview"));
    QVERIFY(seen.maximised);
    QVERIFY(seen.modal);
    QVERIFY(!seen.mainEnabled);
    // The preview shows the default cursor while it is open, although the caller had set the
    // hourglass. The check after the close shows that the hourglass comes back.
    QCOMPARE(seen.cursor, crDefault);
    QVERIFY(!seen.installed);  // and still the page shows
    QVERIFY(seen.loaded);
    QCOMPARE(seen.pagePx, pagePx);
    QCOMPARE(seen.line, QStringLiteral("Page 1 of 1"));
    QCOMPARE(seen.mode, zoom::Mode::Width);
    QCOMPARE(seen.zoom, seen.widthZoom);  // for the maximised window's view, not the first size

    // After the close: the cursor as before, the other window enabled and active again.
    QCOMPARE(ScreenCursor::cursor(), crHourGlass);
    QVERIFY(mainWindow.isEnabled());
    // The window system hands the activation back with some delay, so this check waits for it.
    QTRY_COMPARE(QApplication::activeWindow(), &mainWindow);
    QVERIFY(!QApplication::activeModalWidget());
    // The form is released by the end of its generation, so the test waits for that before asking
    // whether the form is still busy.
    QVERIFY(PreviewGeneration::waitUntilIdle(std::chrono::seconds(30)));
    QVERIFY(!target.isBusy());
}

void tst_Preview::closingWays_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Close button") << "button";
    QTest::newRow("Esc in the page view") << "escape";
    QTest::newRow("close box") << "box";
    QTest::newRow("Alt+C") << "mnemonic";
}

// Each way must close the window by itself. closePreview() is used only when the way under test
// has failed.
void tst_Preview::closingWays() {
    QFETCH(QString, way);
    Reports reports;
    bool closedInside = false;
    bool loaded = false;
    WhenPreviewOpens answer([&](TQRStandardPreview& p) {
        loaded = QTest::qWaitFor([&] { return p.pageView()->isPageLoaded(); }, 10000);
        if (way == "button")
            QTest::mouseClick(p.findChild<QPushButton*>("ExitButton"), Qt::LeftButton);
        else if (way == "escape")
            QTest::keyClick(p.pageView()->viewport(), Qt::Key_Escape);
        else if (way == "box")
            p.close();
        else
            QTest::keyClick(&p, Qt::Key_C, Qt::AltModifier);  // the button clicks a moment later
        // Waits, because not every way closes the window within the call that triggers it.
        closedInside = QTest::qWaitFor([&] { return !p.isVisible(); }, 5000);
        // Ends the modal call even when the tested way did nothing. closedInside stays false, so
        // the test reports a failure and does not hang.
        if (!closedInside) closePreview(p);
    });
    previewReportModal(*reports.prescription, nullptr);
    QCOMPARE(answer.seen(), 1);
    QVERIFY(loaded);
    QVERIFY(closedInside);
}

void tst_Preview::failedGenerationIsReported() {
    Reports reports;
    ErrorBoxes boxes;
    // The hook makes the run fail before anything is composed, so the window never receives a
    // page.
    PreviewGeneration::setBeforeComposeHook([] { throw std::runtime_error("Falha na geração"); });
    bool shown = false;
    WhenPreviewOpens answer([&](TQRStandardPreview& p) {
        // The message must come while the preview is still open, so the test waits for it before
        // closing.
        shown = QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 10000);
        closePreview(p);
    });
    previewReportModal(*reports.medical, nullptr);
    QCOMPARE(answer.seen(), 1);
    QVERIFY(shown);
    QCOMPARE(boxes.captions, QStringList{"Prelario Torvi"});
    // The full stop is added here as well, as it is for the messages of failing actions.
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Falha na geração.")});
    QVERIFY(PreviewGeneration::waitUntilIdle(std::chrono::seconds(30)));
    // A failed run must release the form too, or it could not be previewed again.
    QVERIFY(!reports.medical->isBusy());
}

// The test class is declared in this source file, so the moc output for its Q_OBJECT macro has to
// be included here, after the class.
QTEST_MAIN(tst_Preview)
#include "tst_preview.moc"
