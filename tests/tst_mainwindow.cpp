/*
 * Checks the application's main window from outside: geometry, focus, keyboard, commands, error
 * boxes, start-up and the errors reported for faulty layout descriptions. A typical test builds a
 * window from the layouts compiled into the resources, swaps its preview request for a recorder,
 * drives it with real mouse or key events and then compares the log. Error boxes are recorded too,
 * by a presenter installed before and removed after each test, so nothing waits for a user. The
 * start-up tests call runStartup with a hook standing in for the message loop, and find the window
 * through the global frmPrelarioTorvi. The cursor, the presenter and that global are process-wide,
 * so a test has to leave them as it found them.
 */
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "DesktopCentre.h"
#include "MainWindowBuilder.h"
#include "PinnedFonts.h"
#include "PreviewTestSupport.h"
#include "Startup.h"
#include "StartupFailure.h"
#include "platform/ScreenCursor.h"
#include "platform/StandardErrorBox.h"
#include "preview/PreviewGeneration.h"
#include "report/DescriptionReader.h"
#include "uPrelarioTorvi.h"

namespace {

// What the commands asked for, and the cursor in force at that moment.
struct PreviewLog {
    // The three lists run in parallel when recordPreviews fills them: index 0 of each belongs to
    // the first request. commandFailure installs its own request and fills the names alone.
    QStringList reports;
    QList<int> cursors;
    QList<bool> waitShapes;
};

// One entry per error box in every list, appended together by the presenter that init installs, so
// equal indexes describe the same box. The state is sampled while the box is being presented,
// which is how the tests prove what had already happened by then.
struct BoxLog {
    QStringList captions;
    QStringList texts;
    QList<int> cursors;
    // Whether the global window pointer was set when the box came up. A start-up that fails before
    // building the window must log false here.
    QList<bool> windowExisted;
    QList<int> visibleWindows;
};

// overrideCursor is null while no override is in force, and that counts as no wait cursor. This
// looks at Qt's own state, apart from the value ScreenCursor reports, so the tests can check that
// the two agree.
bool waitCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// topLevelWidgets also lists hidden windows, so visibility has to be tested one by one.
int visibleTopLevels() {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) ++count;
    return count;
}

// Closes whatever modal window opens, so that a test pressing a button never waits on the
// real preview.
class ModalCloser {
public:
    // The timer looks for a modal window every 20 ms. A modal window runs its own nested event
    // loop, which still delivers timer events, so the closing works while the click that opened
    // the window has not yet returned. One window at most is closed per tick.
    ModalCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        timer_.start(20);
    }

private:
    // Owned by value: the polling and its connection end with the closer's scope.
    QTimer timer_;
};

// The caller owns the window, and its end destroys it. No test calls show on it; those that wait
// for exposure rely on construction having shown it.
std::unique_ptr<TfrmPrelarioTorvi> makeWindow() {
    return std::make_unique<TfrmPrelarioTorvi>(DescriptionReader(QStringLiteral(":/layouts")),
                                               QStringLiteral("frmPrelarioTorvi.xml"));
}

// Gives the raw bytes so that descriptionErrors can edit the text before it is parsed. A file that
// cannot be opened gives an empty array, which that test checks for first.
QByteArray storedMainWindow() {
    QFile file(QStringLiteral(":/layouts/frmPrelarioTorvi.xml"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// component returns a variant, as a name may belong to a widget, a report, a band or a report
// item. Anything but a widget, an unknown name included, comes back as null, so a caller unsure of
// the name must check before using the pointer.
QWidget* widgetNamed(TfrmPrelarioTorvi& window, const QString& name) {
    const auto found = window.component(name);
    return std::holds_alternative<QWidget*>(found) ? std::get<QWidget*>(found) : nullptr;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot with a partner ending in
// _data runs once per row of that table, and QFETCH reads the row's columns by name and type, so
// both must match the addColumn calls exactly.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    PreviewLog previews_;
    BoxLog boxes_;

    // Replaces the real preview with a recorder that returns at once, so a click or key press
    // comes back to the test without a preview opening. The lambda reads the cursor while the
    // command is still running, which is the moment commandCursorSteps needs. It must be installed
    // before the first input is sent.
    void recordPreviews(TfrmPrelarioTorvi& window) {
        window.setPreviewRequest([this](TQuickRep& report, QWidget*) {
            previews_.reports << report.Name;
            previews_.cursors << ScreenCursor::cursor();
            previews_.waitShapes << waitCursorShown();
        });
    }

private slots:
    // Qt Test calls this once before the other tests, and a failure here keeps them from running.
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    // Runs before each test and again before each data row, so a row never sees entries logged by
    // the one before it.
    void init() {
        previews_ = {};
        boxes_ = {};
        StandardErrorBox::setPresenter([this](const QString& caption, const QString& text) {
            boxes_.captions << caption;
            boxes_.texts << text;
            boxes_.cursors << ScreenCursor::cursor();
            boxes_.windowExisted << (frmPrelarioTorvi != nullptr);
            boxes_.visibleWindows << visibleTopLevels();
        });
    }

    // Runs even after a failed check. QCOMPARE and QVERIFY leave the test function at once, so
    // resetting process-wide state at the end of a test body would be skipped on failure; here it
    // is not.
    void cleanup() {
        StandardErrorBox::setPresenter({});
        ScreenCursor::setCursor(crDefault);
    }

    // ---- the window and its children --------------------------------------------------

    void windowProperties() {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->objectName(), QStringLiteral("frmPrelarioTorvi"));
        // The blank at the end belongs to the title and the comparison is exact.
        QCOMPARE(window->windowTitle(), QStringLiteral("Prelario Torvi Informática "));
        // Size, minimum and maximum are all equal, which is what stops the user from resizing the
        // window. maximisedShowsGroupBox3 covers the one state in which the maximum is lifted.
        QCOMPARE(window->size(), QSize(249, 160));
        QCOMPARE(window->minimumSize(), QSize(249, 160));
        QCOMPARE(window->maximumSize(), QSize(249, 160));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(window->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Button));
        // The description stores a font height of -11, where the negative sign means a character
        // height in pixels, hence 11 here.
        QCOMPARE(window->font().pixelSize(), 11);
        // QFontInfo reports the font really matched, whereas the line above sees the size that was
        // requested. A substitute font of another size would pass the first check and fail this
        // one.
        QCOMPARE(QFontInfo(window->BitBtn1->font()).pixelSize(), 11);
        // The group boxes start at y = 248, below a client area 160 high, and even so they must
        // not bring up scroll bars.
        QVERIFY(window->findChildren<QScrollBar*>().isEmpty());
    }

    // The buttons are 21 high but stand 20 apart, so neighbours share a row: BitBtn1 covers rows
    // 49 to 69, BitBtn3 69 to 89 and BitBtn2 89 to 109. From top to bottom the numbers run 1, 3,
    // 2, which matters wherever a test says middle or bottom.
    void buttons_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("BitBtn1, top") << "BitBtn1" << QRect(50, 49, 149, 21) << "Prescrição Médica";
        QTest::newRow("BitBtn3, middle")
            << "BitBtn3" << QRect(50, 69, 149, 21) << "Evolução Médica";
        QTest::newRow("BitBtn2, bottom")
            << "BitBtn2" << QRect(50, 89, 149, 21) << "Evolução de Enfermagem";
    }

    void buttons() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        auto window = makeWindow();
        auto* button = qobject_cast<QPushButton*>(widgetNamed(*window, name));
        // qobject_cast gives null both for a missing widget and for one of another class, so this
        // guards the dereferences below against either.
        QVERIFY(button);
        QCOMPARE(button->geometry(), geometry);
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY(!button->isDefault());
        // Checked apart from isDefault because Qt can turn autoDefault on by itself, as it does
        // for push buttons placed in a dialog.
        QVERIFY(!button->autoDefault());
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    }

    // The public members and the lookup by name must lead to the same objects, not to equal
    // copies. The two captions then pin which number is the bottom button and which the middle
    // one.
    void buttonMembers() {
        auto window = makeWindow();
        QCOMPARE(window->BitBtn1, widgetNamed(*window, "BitBtn1"));
        QCOMPARE(window->BitBtn2, widgetNamed(*window, "BitBtn2"));
        QCOMPARE(window->BitBtn3, widgetNamed(*window, "BitBtn3"));
        QCOMPARE(window->BitBtn2->text(), QStringLiteral("Evolução de Enfermagem"));
        QCOMPARE(window->BitBtn3->text(), QStringLiteral("Evolução Médica"));
    }

    // All three boxes lie outside the client area, but for the hidden column position does not
    // count: GroupBox1 and GroupBox2 are switched off, while GroupBox3 is on and merely out of
    // view. Captions are compared exactly, with the blank that ends the one of GroupBox2.
    void groupBoxes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("report");
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(64, 248, 121, 29) << "Prescrição Médica"
                                   << true << "qPrescricaoMedica";
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(188, 248, 169, 29)
                                   << "Evolucao de enfermagem " << true << "QuickRep6";
        QTest::newRow("GroupBox3")
            << "GroupBox3" << QRect(360, 248, 129, 29) << "Evolucao Médica" << false << "QuickRep1";
    }

    void groupBoxes() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(bool, hidden);
        QFETCH(QString, report);
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* box = qobject_cast<QGroupBox*>(widgetNamed(*window, name));
        QVERIFY(box);
        QCOMPARE(box->geometry(), geometry);
        QCOMPARE(box->title(), caption);
        // isHidden tells whether the widget itself was switched off. isVisible would also depend
        // on the parent's state, and neither says whether the box lies within the window's edges.
        QCOMPARE(box->isHidden(), hidden);
        // The window's rectangle ends at row 159 and the boxes begin at row 248, so they cannot
        // overlap at the normal size.
        QVERIFY(!window->rect().intersects(box->geometry()));
        // Tab has to pass the group boxes by, although GroupBox3 can still hold the focus, as
        // arrowKeys shows.
        QVERIFY(!(box->focusPolicy() & Qt::TabFocus));
        const auto held = window->component(report);
        QVERIFY(std::holds_alternative<TQuickRep*>(held));
        QCOMPARE(window->groupBoxOf(*std::get<TQuickRep*>(held)), box);
    }

    void reportMembers() {
        auto window = makeWindow();
        // All three pointers are tested before the lines below dereference them.
        QVERIFY(window->qPrescricaoMedica && window->QuickRep6 && window->QuickRep1);
        QCOMPARE(window->qPrescricaoMedica->Name, QStringLiteral("qPrescricaoMedica"));
        QCOMPARE(window->QuickRep6->Name, QStringLiteral("QuickRep6"));
        QCOMPARE(window->QuickRep1->Name, QStringLiteral("QuickRep1"));
        QCOMPARE(window->groupBoxOf(*window->qPrescricaoMedica), window->GroupBox1);
        QCOMPARE(window->groupBoxOf(*window->QuickRep6), window->GroupBox2);
        QCOMPARE(window->groupBoxOf(*window->QuickRep1), window->GroupBox3);
    }

    void everyComponentByName() {
        auto window = makeWindow();
        const QStringList names = window->componentNames();
        QCOMPARE(names.size(), 179);
        // A set drops repeats, so an equal size proves that no name occurs twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 179);
        // The listing goes depth first: GroupBox1 is followed at once by the report it holds,
        // before the next control of the window.
        QCOMPARE(names.mid(0, 3), QStringList({"BitBtn1", "GroupBox1", "qPrescricaoMedica"}));
        // Each name found adds to exactly one of these counters, chosen by the type held in the
        // variant.
        int widgets = 0, reports = 0, bands = 0, labels = 0, shapes = 0;
        for (const QString& name : names) {
            const auto found = window->component(name);
            if (std::holds_alternative<QWidget*>(found)) {
                QCOMPARE(std::get<QWidget*>(found)->objectName(), name);
                ++widgets;
            } else if (std::holds_alternative<TQuickRep*>(found)) {
                ++reports;
            } else if (std::holds_alternative<TQRBand*>(found)) {
                QCOMPARE(std::get<TQRBand*>(found)->Name, name);
                ++bands;
            } else if (std::holds_alternative<TQRItem*>(found)) {
                const TQRItem& item = *std::get<TQRItem*>(found);
                QCOMPARE(itemName(item), name);
                // Report items fall into two groups here: labels, and all the rest, counted as
                // shapes.
                ++(std::holds_alternative<TQRLabel>(item) ? labels : shapes);
            } else {
                // Reached when the variant holds std::monostate, which means a listed name that
                // the lookup does not know. QFAIL leaves the test at once.
                QFAIL(qPrintable(QStringLiteral("%1 is not reachable").arg(name)));
            }
        }
        // The six widgets are the three buttons and the three group boxes; the window itself is
        // not listed. The counts below add up to the full list: 6 + 3 + 6 + 53 + 111 = 179.
        QCOMPARE(widgets, 6);
        QCOMPARE(reports, 3);
        QCOMPARE(bands, 6);
        QCOMPARE(labels, 53);
        QCOMPARE(shapes, 111);
        // An unknown name must give the empty alternative, which is what lets widgetNamed turn it
        // into null.
        QVERIFY(std::holds_alternative<std::monostate>(window->component("QRLabel9999")));
    }

    // The client area shows the button stack and nothing else: no group box, no scroll bar.
    void clientAreaPixels() {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // RGB32 makes every pixel opaque, so pixel values can be compared directly with
        // QColor::rgb, which also has full alpha. grab works in device pixels, so the size check
        // below holds at a scale factor of 1.
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(249, 160));
        const QRgb face = window->palette().color(QPalette::Window).rgb();
        // The area covered by the three buttons together: rows 49 to 109, that is 3 times 21 less
        // the 2 shared rows, which makes 61.
        const QRect stack(50, 49, 149, 61);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!stack.contains(x, y) && image.pixel(x, y) != face)
                    QFAIL(qPrintable(
                        QStringLiteral("pixel (%1, %2) is not the button face").arg(x).arg(y)));
        // Each button draws its own face: its caption row is not plain background.
        for (int row : {59, 79, 99}) {
            // The rows 59, 79 and 99 lie 10 below the tops of the buttons at 49, 69 and 89, clear
            // of the shared rows. More than 10 of the 149 pixels in a row must differ from the
            // background, so a stray dot is not enough to pass.
            int drawn = 0;
            for (int x = stack.left(); x <= stack.right(); ++x)
                if (image.pixel(x, row) != face) ++drawn;
            QVERIFY2(drawn > 10, qPrintable(QStringLiteral("row %1").arg(row)));
        }
    }

    // A later child lies above an earlier one: the shared row belongs to the lower button.
    void stacking_data() {
        // The points sit on both sides of each edge. A button starting at x = 50 and 149 wide has
        // its last column at 198, so 198 hits and 199 misses; the stack's last row is 109, so 110
        // misses.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("expected");
        QTest::newRow("above the stack") << QPoint(100, 48) << "";
        QTest::newRow("top row of BitBtn1") << QPoint(100, 49) << "BitBtn1";
        QTest::newRow("last own row of BitBtn1") << QPoint(100, 68) << "BitBtn1";
        QTest::newRow("row 69 shared, lower wins") << QPoint(100, 69) << "BitBtn3";
        QTest::newRow("last own row of BitBtn3") << QPoint(100, 88) << "BitBtn3";
        QTest::newRow("row 89 shared, lower wins") << QPoint(100, 89) << "BitBtn2";
        QTest::newRow("bottom row of BitBtn2") << QPoint(100, 109) << "BitBtn2";
        QTest::newRow("below the stack") << QPoint(100, 110) << "";
        QTest::newRow("left of the stack") << QPoint(49, 60) << "";
        QTest::newRow("first column") << QPoint(50, 60) << "BitBtn1";
        QTest::newRow("last column") << QPoint(198, 60) << "BitBtn1";
        QTest::newRow("right of the stack") << QPoint(199, 60) << "";
    }

    void stacking() {
        QFETCH(QPoint, point);
        QFETCH(QString, expected);
        auto window = makeWindow();
        // childAt takes window coordinates and returns the uppermost visible child, or null where
        // there is none. It asks Qt for the real stacking order instead of comparing rectangles.
        QWidget* hit = window->childAt(point);
        QCOMPARE(hit ? hit->objectName() : QString(), expected);
    }

    // The points on rows 69 and 89 lie within two buttons at once, and the command that runs must
    // be that of the button on top. Column 124 is the middle of the buttons: 50 + 74.
    void clickRunsCommandOfButtonOnTop_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("report");
        QTest::newRow("BitBtn1") << QPoint(124, 55) << "qPrescricaoMedica";
        QTest::newRow("row 69: BitBtn3") << QPoint(124, 69) << "QuickRep1";
        QTest::newRow("row 89: BitBtn2") << QPoint(124, 89) << "QuickRep6";
        QTest::newRow("row 109: BitBtn2") << QPoint(124, 109) << "QuickRep6";
    }

    void clickRunsCommandOfButtonOnTop() {
        QFETCH(QPoint, point);
        QFETCH(QString, report);
        auto window = makeWindow();
        recordPreviews(*window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The click goes to the native window, so Qt picks the child under the point. Sent to a
        // button directly, it would bypass the stacking that this test is about.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
        QCOMPARE(previews_.reports, QStringList{report});
    }

    // ---- keyboard and focus ------------------------------------------------------------

    void firstActivationFocusesTopButton() {
        auto window = makeWindow();
        // focusWidget is null until a window of the application is active, so the tests of focus
        // wait for activation and not just for exposure.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), window->BitBtn1);
    }

    void tabCycle() {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Keys are sent to the window handle and reach the focused widget by Qt's normal route, so
        // the window's own key handling takes part.
        QWindow* handle = window->windowHandle();
        // Top, bottom, middle, top: tab order 0, 3, 4.
        const QList<QWidget*> forward{window->BitBtn2, window->BitBtn3, window->BitBtn1};
        for (QWidget* expected : forward) {
            QTest::keyClick(handle, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // Going back starts from BitBtn1, where the forward cycle ended, and visits the buttons in
        // reverse. Qt reports Shift+Tab as Key_Backtab with the Shift modifier, which is why both
        // are sent.
        const QList<QWidget*> backward{window->BitBtn3, window->BitBtn2, window->BitBtn1};
        for (QWidget* expected : backward) {
            QTest::keyClick(handle, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }

    // The arrows walk a longer cycle than Tab: BitBtn1, BitBtn2, BitBtn3, GroupBox3 and round
    // again. Down and Right go forwards, Up and Left backwards, so Up from BitBtn1 wraps to
    // GroupBox3. The hidden boxes are passed over. Position on the window plays no part: Down from
    // the top button goes to the bottom one.
    void arrowKeys_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("Down from middle to GroupBox3")
            << "BitBtn3" << int(Qt::Key_Down) << "GroupBox3";
        QTest::newRow("Down from GroupBox3 to top")
            << "GroupBox3" << int(Qt::Key_Down) << "BitBtn1";
        QTest::newRow("Right from GroupBox3 to top")
            << "GroupBox3" << int(Qt::Key_Right) << "BitBtn1";
        QTest::newRow("Tab from GroupBox3 to top") << "GroupBox3" << int(Qt::Key_Tab) << "BitBtn1";
        QTest::newRow("Up from top to GroupBox3") << "BitBtn1" << int(Qt::Key_Up) << "GroupBox3";
        QTest::newRow("Left from top to GroupBox3")
            << "BitBtn1" << int(Qt::Key_Left) << "GroupBox3";
        QTest::newRow("Down from top to bottom") << "BitBtn1" << int(Qt::Key_Down) << "BitBtn2";
        QTest::newRow("Right from bottom to middle")
            << "BitBtn2" << int(Qt::Key_Right) << "BitBtn3";
        QTest::newRow("Up from middle to bottom") << "BitBtn3" << int(Qt::Key_Up) << "BitBtn2";
        QTest::newRow("Left from GroupBox3 to middle")
            << "GroupBox3" << int(Qt::Key_Left) << "BitBtn3";
    }

    void arrowKeys() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        auto window = makeWindow();
        recordPreviews(*window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The focus is set by code because Tab cannot reach GroupBox3. The next check makes sure
        // that it arrived, or the key would be tested from the wrong place.
        widgetNamed(*window, from)->setFocus();
        QCOMPARE(QApplication::focusWidget(), widgetNamed(*window, from));
        QTest::keyClick(window->windowHandle(), Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), widgetNamed(*window, to));
        // Moving the focus must never run the command of the button it lands on.
        QVERIFY(previews_.reports.isEmpty());
    }

    // Return, keypad Enter and Space run the focused button's command, but Return with Shift or
    // Ctrl does not. P and E are the first letters of captions, and the Alt rows show that they
    // are no shortcuts. On GroupBox3 neither Return nor Space does anything.
    void keysOnFocusedChild_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("report");  // empty: nothing runs
        QTest::newRow("Return on top")
            << "BitBtn1" << int(Qt::Key_Return) << 0 << "qPrescricaoMedica";
        QTest::newRow("keypad Enter on bottom")
            << "BitBtn2" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "QuickRep6";
        QTest::newRow("Space on middle") << "BitBtn3" << int(Qt::Key_Space) << 0 << "QuickRep1";
        QTest::newRow("Space on bottom") << "BitBtn2" << int(Qt::Key_Space) << 0 << "QuickRep6";
        QTest::newRow("Shift+Return")
            << "BitBtn1" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "";
        QTest::newRow("Ctrl+Return")
            << "BitBtn1" << int(Qt::Key_Return) << int(Qt::ControlModifier) << "";
        QTest::newRow("Escape") << "BitBtn1" << int(Qt::Key_Escape) << 0 << "";
        QTest::newRow("Alt+P") << "BitBtn1" << int(Qt::Key_P) << int(Qt::AltModifier) << "";
        QTest::newRow("Alt+E") << "BitBtn3" << int(Qt::Key_E) << int(Qt::AltModifier) << "";
        QTest::newRow("Return on GroupBox3") << "GroupBox3" << int(Qt::Key_Return) << 0 << "";
        QTest::newRow("Space on GroupBox3") << "GroupBox3" << int(Qt::Key_Space) << 0 << "";
    }

    void keysOnFocusedChild() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, report);
        auto window = makeWindow();
        recordPreviews(*window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget* focused = widgetNamed(*window, focus);
        focused->setFocus();
        // The table keeps keys and modifiers as plain int, so they are cast back to the Qt types
        // here.
        QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(previews_.reports, report.isEmpty() ? QStringList() : QStringList{report});
        // Whatever the key did, the window stays open and the focus stays put. This matters most
        // for Escape, which closes a window in many programs.
        QVERIFY(window->isVisible());
        QCOMPARE(QApplication::focusWidget(), focused);
    }

    // ---- commands and the cursor -------------------------------------------------------

    void commandCursorSteps_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("report");
        QTest::newRow("BitBtn1") << "BitBtn1"
                                 << "qPrescricaoMedica";
        QTest::newRow("BitBtn2") << "BitBtn2"
                                 << "QuickRep6";
        QTest::newRow("BitBtn3") << "BitBtn3"
                                 << "QuickRep1";
    }

    void commandCursorSteps() {
        QFETCH(QString, button);
        QFETCH(QString, report);
        auto window = makeWindow();
        recordPreviews(*window);
        // click runs the whole command before it returns, so the log and the cursor can be checked
        // straight away without waiting.
        qobject_cast<QPushButton*>(widgetNamed(*window, button))->click();
        QCOMPARE(previews_.reports, QStringList{report});
        // The log holds the cursor during the request and the lines below look at it afterwards:
        // hourglass while the command runs, default once it has ended. The override must be gone
        // altogether, since one left in force would keep covering the cursors of single widgets.
        QCOMPARE(previews_.cursors, QList<int>{crHourGlass});
        QCOMPARE(previews_.waitShapes, QList<bool>{true});
        QCOMPARE(ScreenCursor::cursor(), crDefault);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(boxes_.texts.isEmpty());
    }

    // A message without a full stop gets one, and a message that already has one is left alone.
    // The third row throws a plain int, which carries no message, so the box shows the name of the
    // thrown type with a full stop.
    void commandFailure_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("message without full stop") << 0 << "Impressora indisponível.";
        QTest::newRow("message with full stop") << 1 << "Sem papel.";
        QTest::newRow("failure of no standard kind") << 2 << "int.";
    }

    // A failing preview request: default cursor first, then the error box, and the window
    // goes on taking commands.
    void commandFailure() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        auto window = makeWindow();
        // Captured by reference, so clearing it later makes the same request succeed without
        // installing another.
        bool fail = true;
        window->setPreviewRequest([&](TQuickRep& report, QWidget*) {
            previews_.reports << report.Name;
            // The name is logged before this point, so failed requests appear in the log too. That
            // is why both reports are expected at the end.
            if (!fail) return;
            if (kind == 0) throw std::runtime_error("Impressora indisponível");
            if (kind == 1) throw std::invalid_argument("Sem papel.");
            throw 42;
        });
        window->BitBtn2->click();
        QCOMPARE(boxes_.captions, QStringList{"Prelario Torvi"});
        QCOMPARE(boxes_.texts, QStringList{text});
        // Sampled inside the presenter, so it proves that the cursor was reset before the box
        // appeared. The check of the present cursor below could not tell that order.
        QCOMPARE(boxes_.cursors, QList<int>{crDefault});
        QCOMPARE(ScreenCursor::cursor(), crDefault);
        QVERIFY(!QGuiApplication::overrideCursor());
        fail = false;
        window->BitBtn3->click();
        QCOMPARE(previews_.reports, QStringList({"QuickRep6", "QuickRep1"}));
        // Still a single box: the second command succeeded and reported nothing.
        QCOMPARE(boxes_.texts.size(), 1);
    }

    // A generation that a closed preview left running keeps its report until it ends, however
    // long that takes: it is held until the window's end waits for it, and composes the report
    // only then.
    void windowOutlastsRunningGeneration() {
        auto window = makeWindow();
        // The report belongs to the window, so this reference is dead once the window has been
        // reset.
        TQuickRep& report = *window->QuickRep6;
        GenerationGate gate;
        bool releasedByTheWait = false;
        // The hook runs when something starts to wait for generations to finish, and opens the
        // gate just then. The flag records that the release came from that wait and not from
        // elsewhere.
        PreviewGeneration::setIdleWaitHook([&] {
            releasedByTheWait = true;
            gate.release();
        });
        // The hook refers to locals of this function. The guard clears it on every way out, a
        // failed check included, before the gate and the flag are destroyed.
        const auto unhook = qScopeGuard([] { PreviewGeneration::setIdleWaitHook({}); });
        // No recorder is installed here, so the click opens a real preview. The answer must be in
        // place beforehand, as it is what closes the preview and lets the click return.
        WhenPreviewOpens answer([](TQRStandardPreview& preview) { closePreview(preview); });
        window->BitBtn2->click();
        QCOMPARE(answer.seen(), 1);
        // The generation must have reached the gate before its state is examined; otherwise the
        // check for busy would race with its start.
        QVERIFY(gate.waitArrived());
        QVERIFY(report.isBusy());

        // Destroying the window has to wait for the generation, which triggers the hook, which
        // opens the gate. Once this line returns, no generation may be left running.
        window.reset();
        QVERIFY(releasedByTheWait);
        QCOMPARE(PreviewGeneration::running(), 0);
    }

    // Start-up leaves the busy cursor over the idle window until the first command has ended.
    void busyCursorUntilFirstCommandEnds() {
        // This test uses the real preview request, so the closer is needed for the mouse click
        // below to return.
        ModalCloser closer;
        bool checked = false;
        bool fallbackQuit = false;
        StartupHooks hooks;
        // QVERIFY and QCOMPARE inside this lambda leave the lambda alone and not the test. The
        // flag checked, set after the last of them, tells the outer function that they were all
        // reached and passed.
        hooks.messageLoop = [&] {
            TfrmPrelarioTorvi* window = frmPrelarioTorvi;
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(ScreenCursor::cursor(), crHourGlass);
            QVERIFY(waitCursorShown());
            // Handles events for 50 ms, so that a reset of the cursor queued during start-up would
            // show up in the checks that follow.
            QTest::qWait(50);
            QCOMPARE(ScreenCursor::cursor(), crHourGlass);
            QVERIFY(waitCursorShown());
            // The point lies on BitBtn1. The call returns after the preview has been opened and
            // closed, so the cursor must be back to default on the very next line.
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(124, 59));
            QCOMPARE(ScreenCursor::cursor(), crDefault);
            QVERIFY(!QGuiApplication::overrideCursor());
            checked = true;
            // Closing the window ends the message loop.
            QTimer::singleShot(0, window, [window] { window->close(); });
            // If closing the window failed to end the loop, exec would run forever. After 20
            // seconds this timer quits it instead, and fallbackQuit turns that rescue into a
            // failed test.
            QTimer fallback;
            fallback.setSingleShot(true);
            QObject::connect(&fallback, &QTimer::timeout, [&] {
                fallbackQuit = true;
                QCoreApplication::quit();
            });
            fallback.start(20000);
            QApplication::exec();
        };
        QCOMPARE(runStartup(hooks), 0);
        QVERIFY(checked);
        QVERIFY(!fallbackQuit);
        // The global must be null again after start-up has ended, so no later code can reach a
        // destroyed window.
        QVERIFY(!frmPrelarioTorvi);
        QCOMPARE(ScreenCursor::cursor(), crDefault);
        QVERIFY(boxes_.texts.isEmpty());
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Prelario Torvi"));
        QCOMPARE(QGuiApplication::windowIcon().availableSizes(), QList<QSize>{QSize(30, 23)});
        QCOMPARE(QImage(":/layouts/PrelarioTorvi.png").depth(), 32);
        // The icon's pixels are compiled in: they must be the installed picture's. Compared
        // premultiplied, as a pixmap keeps them; the file's colour-space tags aside.
        const auto pixelsOf = [](const QImage& image) {
            // Both pictures are brought to one format and flattened row by row. A difference in
            // size shows up as well, as lists of different length, or shifts the pixels.
            const QImage p = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QList<QRgb> pixels;
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x) pixels << p.pixel(x, y);
            return pixels;
        };
        QCOMPARE(pixelsOf(QGuiApplication::windowIcon().pixmap(QSize(30, 23)).toImage()),
                 pixelsOf(QImage(":/layouts/PrelarioTorvi.png")));
    }

    // ---- start-up failures -------------------------------------------------------------

    void startupFailureText_data() {
        // The rule is purely mechanical: an empty message stays empty, one ending in a full stop
        // is kept, and any other gets a full stop. Other marks and blanks are not looked at, so an
        // exclamation mark is followed by a full stop and a final blank is not trimmed.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("full stop added") << "Falha forçada"
                                         << "Falha forçada.";
        QTest::newRow("full stop kept") << "Falha forçada."
                                        << "Falha forçada.";
        QTest::newRow("empty message stays empty") << ""
                                                   << "";
        QTest::newRow("other final mark") << "Falhou!"
                                          << "Falhou!.";
        QTest::newRow("final blank") << "Falhou "
                                     << "Falhou .";
    }

    void startupFailureText() {
        QFETCH(QString, message);
        QFETCH(QString, secondLine);
        // The address is written in upper-case hexadecimal, padded with zeros to eight digits:
        // 0x1A2B0 becomes 0001A2B0.
        QCOMPARE(startupfailure::text("EReadError", "PrelarioTorvi", 0x1A2B0, message),
                 QStringLiteral("Exceção EReadError no módulo PrelarioTorvi em 0001A2B0.\n") +
                     secondLine);
    }

    void startupFailureKindAndModule() {
        QString kind;
        try {
            throw std::out_of_range("x");
        } catch (...) {
            // currentKind takes no argument and describes the exception being handled, so it has
            // to be called inside the catch block.
            kind = startupfailure::currentKind();
        }
        QCOMPARE(kind, QStringLiteral("std::out_of_range"));
        // runStartup is linked into this test program, so its address must be traced to the
        // program's own file.
        const auto origin = startupfailure::originOf(reinterpret_cast<const void*>(&runStartup));
        QCOMPARE(origin.module, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QVERIFY(origin.address != 0);
        // The address reported is smaller than the absolute one: it is counted from where the
        // module was loaded, which keeps it the same from run to run.
        QVERIFY(origin.address < reinterpret_cast<quintptr>(&runStartup));
    }

    void failureEscapingTheMessageLoop() {
        StartupHooks hooks;
        bool windowShown = false;
        hooks.messageLoop = [&] {
            // Noted before the throw, to prove that the failure came after the window was up and
            // not during its construction.
            windowShown = frmPrelarioTorvi && frmPrelarioTorvi->isVisible();
            throw std::runtime_error("Falha forçada");
        };
        // The exception must be caught within runStartup and turned into exit code 1. If it got
        // through, the test itself would fail.
        QCOMPARE(runStartup(hooks), 1);
        QVERIFY(windowShown);
        QCOMPARE(boxes_.captions, QStringList{"Erro da Aplicação"});
        QCOMPARE(boxes_.cursors, QList<int>{crDefault});
        // The address is not known beforehand, so a pattern stands for it: eight digits or more,
        // as a 64-bit address can need a longer number. The file name is escaped because a dot in
        // it would otherwise match any character.
        const QRegularExpression expected(
            QStringLiteral(
                "^Exceção std::runtime_error no módulo %1 em [0-9A-F]{8,}\\.\nFalha forçada\\.$")
                .arg(QRegularExpression::escape(
                    QFileInfo(QCoreApplication::applicationFilePath()).fileName())));
        // value(0) gives an empty string when no box was logged, so the check fails with a message
        // instead of reading past the end of the list.
        QVERIFY2(expected.match(boxes_.texts.value(0)).hasMatch(),
                 qPrintable(boxes_.texts.value(0)));
        QVERIFY(!frmPrelarioTorvi);
        QCOMPARE(ScreenCursor::cursor(), crDefault);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A description that cannot be built ends start-up before any window exists.
    void malformedDescriptionFailsStartup() {
        StartupHooks hooks;
        // Points start-up at the folder of test descriptions, where the file named below carries a
        // tab order that is not a number.
        hooks.layoutsFolder = QStringLiteral(PRELARIO_FIXTURES);
        hooks.windowDescription = QStringLiteral("mainwindow_malformedDescription.xml");
        bool loopRan = false;
        hooks.messageLoop = [&] { loopRan = true; };
        QCOMPARE(runStartup(hooks), 1);
        QVERIFY(!loopRan);
        QCOMPARE(boxes_.captions, QStringList{"Erro da Aplicação"});
        // At the moment of the box there was neither a window object nor a visible window, so the
        // description is checked in full before anything is created.
        QCOMPARE(boxes_.windowExisted, QList<bool>{false});
        QCOMPARE(boxes_.visibleWindows, QList<int>{0});
        QCOMPARE(boxes_.cursors, QList<int>{crDefault});
        const QString text = boxes_.texts.value(0);
        QVERIFY2(text.startsWith(QStringLiteral("Exceção DescriptionReadError no módulo ")),
                 qPrintable(text));
        // The message leads from the file through the record and the field to the line and the
        // offending value, so the reader can find the place without a debugger.
        QVERIFY2(
            text.contains(QStringLiteral(".\nmainwindow_malformedDescription.xml, record BitBtn3, "
                                         "field TabOrder: line 28: invalid value 'four'.")),
            qPrintable(text));
        QVERIFY(!frmPrelarioTorvi);
    }

    void missingDescriptionFailsStartup() {
        // The layouts folder keeps its default value and just the file name changes, so what fails
        // is reading the file and not interpreting it.
        StartupHooks hooks;
        hooks.windowDescription = QStringLiteral("frmNaoExiste.xml");
        QCOMPARE(runStartup(hooks), 1);
        // Checked first because the indexing below needs at least one entry.
        QCOMPARE(boxes_.texts.size(), 1);
        QVERIFY2(
            boxes_.texts[0].endsWith(QStringLiteral("\nfrmNaoExiste.xml: cannot read the file.")),
            qPrintable(boxes_.texts[0]));
        QCOMPARE(boxes_.visibleWindows, QList<int>{0});
    }

    // A row is an edit of the stored description, given as a pattern and its replacement, followed
    // by the place and text of the error it must cause. A blank field column means that the error
    // concerns the record as a whole. The message column is a part of the expected text, not all
    // of it.
    void descriptionErrors_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString window = QStringLiteral("frmPrelarioTorvi.xml");
        // The brackets capture the start of the window's caption property and \1 puts it back, so
        // the edit adds an unknown field in front and loses nothing. The word Prelario keeps the
        // pattern away from the captions of the children.
        QTest::newRow("unknown window field")
            << "(<property name=\"Caption\" value=\"Prelario)"
            << "<property name=\"AutoScroll\" value=\"False\"/>\\1" << window << "frmPrelarioTorvi"
            << "AutoScroll"
            << "unknown field";
        QTest::newRow("malformed client width")
            << "name=\"ClientWidth\" value=\"249\""
            << "name=\"ClientWidth\" value=\"wide\"" << window << "frmPrelarioTorvi"
            << "ClientWidth"
            << "invalid value 'wide'";
        // Just negative heights are accepted, so dropping the sign is enough to leave the range.
        QTest::newRow("window font with a cell height")
            << "value=\"-11\""
            << "value=\"11\"" << window << "frmPrelarioTorvi"
            << "Font.Height"
            << "height from -1000 to -1";
        QTest::newRow("unknown border icon")
            << "biSystemMenu biMinimize"
            << "biSystemMenu biHelp" << window << "frmPrelarioTorvi"
            << "BorderIcons"
            << "invalid value";
        QTest::newRow("window without Visible") << "<property name=\"Visible\" value=\"True\"/>"
                                                << "" << window << "frmPrelarioTorvi"
                                                << "Visible"
                                                << "missing field";
        QTest::newRow("button without caption")
            << "<property name=\"Caption\" value=\"Evolução de Enfermagem\"/>"
            << "" << window << "BitBtn2"
            << "Caption"
            << "missing field";
        // Writing the captured property twice gives the record the same field two times.
        QTest::newRow("button field given twice") << "(<property name=\"TabOrder\" value=\"4\"/>)"
                                                  << "\\1\\1" << window << "BitBtn3"
                                                  << "TabOrder"
                                                  << "field given twice";
        QTest::newRow("handler the window lacks") << "BitBtn2Click"
                                                  << "BitBtn4Click" << window << "BitBtn2"
                                                  << "OnClick"
                                                  << "no handler 'BitBtn4Click'";
        QTest::newRow("button without member") << "name=\"BitBtn3\""
                                               << "name=\"BitBtn4\"" << window << "BitBtn4"
                                               << ""
                                               << "no button of this name";
        // BitBtn2 moves from 3 to 4, which BitBtn3 already has. BitBtn3 comes earlier in the file,
        // so the clash is found, and reported, at BitBtn2.
        QTest::newRow("tab order used twice") << "value=\"3\"/>"
                                              << "value=\"4\"/>" << window << "BitBtn2"
                                              << "TabOrder"
                                              << "tab order 4 already belongs to BitBtn3";
        QTest::newRow("group box not visible or hidden")
            << "name=\"Visible\" value=\"False\""
            << "name=\"Visible\" value=\"No\"" << window << "GroupBox1"
            << "Visible"
            << "invalid value 'No'";
        QTest::newRow("group box without its report") << "<include file=\"QuickRep6.xml\"/>"
                                                      << "" << window << "GroupBox2"
                                                      << ""
                                                      << "holds exactly one report";
        // GroupBox3 now includes the report that GroupBox1 already holds. The error names the
        // included file and not the window's, because the repeated name stands there.
        QTest::newRow("report name used twice across the window")
            << "<include file=\"QuickRep1.xml\"/>"
            << "<include file=\"qPrescricaoMedica.xml\"/>"
            << "qPrescricaoMedica.xml"
            << "qPrescricaoMedica"
            << ""
            << "name used twice";
        QTest::newRow("child of an unknown class")
            << "class=\"TGroupBox\" name=\"GroupBox1\""
            << "class=\"TPanel\" name=\"GroupBox1\"" << window << "GroupBox1"
            << ""
            << "class TPanel cannot stand here";
        // The pattern is not greedy and its dot matches line breaks, so it takes the box up to its
        // first closing tag and leaves what follows.
        QTest::newRow("component missing")
            << "<object class=\"TGroupBox\" name=\"GroupBox3\">.*?</object>"
            << "" << window << "frmPrelarioTorvi"
            << ""
            << "no component named GroupBox3";
        QTest::newRow("window of another class")
            << "class=\"TfrmPrelarioTorvi\""
            << "class=\"TForm\"" << window << "frmPrelarioTorvi"
            << ""
            << "must be of class TfrmPrelarioTorvi";
    }

    void descriptionErrors() {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, file);
        QFETCH(QString, record);
        QFETCH(QString, field);
        QFETCH(QString, message);
        QString text = QString::fromUtf8(storedMainWindow());
        QVERIFY(!text.isEmpty());
        const QRegularExpression expression(pattern,
                                            QRegularExpression::DotMatchesEverythingOption);
        // Without this check a pattern that no longer fits the file would leave the text unedited,
        // and the row would fail later for a misleading reason.
        QVERIFY(text.contains(expression));
        text.replace(expression, replacement);
        const DescriptionReader reader(QStringLiteral(":/layouts"));
        const auto stored = reader.readData(text.toUtf8(), QStringLiteral("frmPrelarioTorvi.xml"));
        // The edited text must still be readable. That puts the expected error in buildMainWindow,
        // the step that gives the fields their meaning.
        QVERIFY2(stored.ok(), qPrintable(stored.error.toString()));
        const auto built = buildMainWindow(*stored.value, TfrmPrelarioTorvi::members());
        QVERIFY(!built.ok());
        QCOMPARE(built.error.file, file);
        QCOMPARE(built.error.record, record);
        QCOMPARE(built.error.field, field);
        QVERIFY2(built.error.message.contains(message), qPrintable(built.error.toString()));
    }

    // The counterpart of descriptionErrors: the same steps on the unedited file must succeed, so
    // the failures there come from the edits alone.
    void storedDescriptionBuilds() {
        const DescriptionReader reader(QStringLiteral(":/layouts"));
        const auto stored = reader.readFile(QStringLiteral("frmPrelarioTorvi.xml"));
        QVERIFY2(stored.ok(), qPrintable(stored.error.toString()));
        const auto built = buildMainWindow(*stored.value, TfrmPrelarioTorvi::members());
        QVERIFY2(built.ok(), qPrintable(built.error.toString()));
        const TFormRecord& form = built.value->Form;
        // Left and Top are read and kept, but the position is poDesktopCenter, so the window does
        // not open there; placedAtDesktopCentre confirms it.
        QCOMPARE(form.Left, 289);
        QCOMPARE(form.Top, 277);
        QCOMPARE(form.BorderIcons, TBorderIcons(biSystemMenu | biMinimize));
        QCOMPARE(form.BorderStyle, TFormBorderStyle::bsSingle);
        QCOMPARE(form.Position, TPosition::poDesktopCenter);
        QCOMPARE(form.Color, clBtnFace);
        QCOMPARE(form.Font.Name, QStringLiteral("MS Sans Serif"));
        QCOMPARE(form.Font.height(), -11);
        QVERIFY(!form.Scaled);
        QVERIFY(form.Visible);
        QStringList order;
        // The controls are variants of different record types. The generic lambda works for all of
        // them because each has a Name.
        for (const TControlRecord& control : built.value->Controls)
            order << std::visit([](const auto& c) { return c.Name; }, control);
        // The order of the file is kept, and it decides the stacking: BitBtn1, BitBtn3 and BitBtn2
        // come in turn, so each covers the row it shares with the one above it.
        QCOMPARE(order, QStringList({"BitBtn1", "GroupBox1", "GroupBox2", "BitBtn3", "BitBtn2",
                                     "GroupBox3"}));
    }

    // ---- placement -----------------------------------------------------------------------

    void desktopCentre_data() {
        // The expected point is the primary screen's corner plus half of what the whole desktop
        // leaves over, truncated. For 1024x768 and 255x185 that is 769 / 2 = 384 and 583 / 2 =
        // 291.
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("primary");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("expected");
        const QRect vga(0, 0, 1024, 768);
        QTest::newRow("1024x768, 255x185")
            << QList<QRect>{vga} << vga << QSize(255, 185) << QPoint(384, 291);
        QTest::newRow("odd leftover truncates")
            << QList<QRect>{vga} << vga << QSize(256, 186) << QPoint(384, 291);
        QTest::newRow("exact fit") << QList<QRect>{vga} << vga << QSize(1024, 768) << QPoint(0, 0);
        // The leftover width is 200 - 255 = -55, and a negative one counts as 0, so the window
        // starts at the edge and runs over on the far side.
        QTest::newRow("narrower desktop")
            << QList<QRect>{QRect(0, 0, 200, 768)} << QRect(0, 0, 200, 768) << QSize(255, 185)
            << QPoint(0, 291);
        QTest::newRow("lower desktop")
            << QList<QRect>{QRect(0, 0, 1024, 100)} << QRect(0, 0, 1024, 100) << QSize(255, 185)
            << QPoint(384, 0);
        QTest::newRow("one pixel too narrow")
            << QList<QRect>{QRect(0, 0, 254, 768)} << QRect(0, 0, 254, 768) << QSize(255, 185)
            << QPoint(0, 291);
        // A second screen to the right: centred on the whole desktop, straddling the seam.
        QTest::newRow("second screen right") << QList<QRect>{vga, QRect(1024, 0, 1280, 1024)} << vga
                                             << QSize(255, 185) << QPoint(1024, 419);
        // A second screen to the left: counted from the primary's corner, past its right edge.
        QTest::newRow("second screen left") << QList<QRect>{vga, QRect(-1280, 0, 1280, 1024)} << vga
                                            << QSize(255, 185) << QPoint(1024, 419);
        // The desktop is now 1536 high: (1536 - 185) / 2 = 675, while the width and so the 384
        // stay as they were.
        QTest::newRow("second screen below") << QList<QRect>{vga, QRect(0, 768, 1024, 768)} << vga
                                             << QSize(255, 185) << QPoint(384, 675);
        // The same leftovers as in the first row, moved by the primary's corner: 384 + 100 = 484
        // and 291 + 50 = 341.
        QTest::newRow("primary not at origin")
            << QList<QRect>{QRect(100, 50, 1024, 768)} << QRect(100, 50, 1024, 768)
            << QSize(255, 185) << QPoint(484, 341);
    }

    void desktopCentre() {
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, primary);
        QFETCH(QSize, outer);
        QFETCH(QPoint, expected);
        QCOMPARE(desktopcentre::position(screens, primary, outer), expected);
    }

    void placedAtDesktopCentre() {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens()) screens << screen->geometry();
        // Centring uses the outer size with title bar and borders, so both position and size are
        // taken from the frame and not from the client area.
        const QRect frame = window->frameGeometry();
        QCOMPARE(frame.topLeft(),
                 desktopcentre::position(screens, QGuiApplication::primaryScreen()->geometry(),
                                         frame.size()));
        QVERIFY(frame.topLeft() != QPoint(289, 277));
    }

    // A launch request to start maximised enlarges the window, and GroupBox3 shows in it.
    void maximisedShowsGroupBox3() {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->showMaximized();
        // GroupBox3 ends at 360 + 129 = 489 and 248 + 29 = 277, so the window has to outgrow both
        // before the box can fit. The check is repeated because the window system applies the
        // change later.
        QTRY_VERIFY(window->width() > 489 && window->height() > 277);
        // The fixed maximum must give way while the window is maximised; otherwise it could not
        // grow past 249 by 160.
        QVERIFY(window->maximumSize().width() > 489);
        QVERIFY(window->GroupBox3->isVisible());
        QVERIFY(window->rect().contains(window->GroupBox3->geometry()));
        // More room does not reveal these two, since they are switched off in the description and
        // not merely out of view.
        QVERIFY(!window->GroupBox1->isVisible());
        QVERIFY(!window->GroupBox2->isVisible());
        window->showNormal();
        QTRY_COMPARE(window->size(), QSize(249, 160));
        // Going back to normal must also restore the limit, or the user could resize the window
        // from then on.
        QCOMPARE(window->maximumSize(), QSize(249, 160));
    }

    void minimisedAndRestoredStaysInPlace() {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QPoint place = window->pos();
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        // Minimising, unlike maximising, must leave the size limit in force.
        QCOMPARE(window->maximumSize(), QSize(249, 160));
        window->showNormal();
        QTRY_VERIFY(!window->isMinimized());
        // Restoring must return the window to where it was, even if the user had moved it, and not
        // centre it again.
        QCOMPARE(window->pos(), place);
        QCOMPARE(window->size(), QSize(249, 160));
    }
};

// Provides main with the application object and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
