// The printer-setup command: the print dialog it shows and the choices it stores in a report.

#include <QCheckBox>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "PrintingFixtures.h"
#include "preview/PrinterSetupCommand.h"
#include "preview/ReportPrinting.h"
#include "preview/TQRPrintDialog.h"
#include "preview/TQRPrinter.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

using namespace printing_fixtures;
using Outcome = PrinterSetupCommand::Outcome;

// placement() is plain arithmetic on rectangles. The other tests begin with
// REQUIRE_CUPS_SCHEDULER(), because they need real queues for the dialog to offer or the jobs to
// enter.
class tst_printdialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    void placement_data();
    void placement();
    void opensPresetWithOptions();
    void storesChoices_data();
    void storesChoices();
    void cancelChangesNothing();
    void busyReportShowsNothing();
    void copiesReachTheQueueForThatFormOnly();
    void jobAsksForNoCollation_data();
    void jobAsksForNoCollation();
    void turnedOrientationHoldsForLaterRuns_data();
    void turnedOrientationHoldsForLaterRuns();
};

// The dialog is centred across the screen but stands a third of the way down the free height. For
// the first row that is (1024 - 426) / 2 = 299 and (768 - 300) / 3 = 156.
void tst_printdialog::placement_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1024x768, dialog 426x300")
        << QRect(0, 0, 1024, 768) << QSize(426, 300) << QPoint(299, 156);
    // 599 / 2 is 299.5 and 469 / 3 is 156.3. Both lose their fraction, so the result equals the
    // row above.
    QTest::newRow("odd remainders round down")
        << QRect(0, 0, 1025, 769) << QSize(426, 300) << QPoint(299, 156);
    // The screen's own origin is added: 1920 + (1280 - 500) / 2 across, and (1024 - 400) / 3 = 208
    // down.
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 1280, 1024) << QSize(500, 400) << QPoint(1920 + 390, 208);
    // The free height is negative, (600 - 900) / 3 = -100, and is not cut off at zero, so the
    // dialog's top lies above the screen.
    QTest::newRow("dialog taller than the screen")
        << QRect(0, 0, 800, 600) << QSize(400, 900) << QPoint(200, -100);
}

void tst_printdialog::placement() {
    QFETCH(QRect, screen);
    QFETCH(QSize, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(TQRPrintDialog::placement(screen, frame), expected);
}

void tst_printdialog::opensPresetWithOptions() {
    REQUIRE_CUPS_SCHEDULER();
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    // Two copies, not one, so that a preset taken from the report can be told from the dialog's
    // own default.
    report->PrinterSettings.Copies = 2;

    bool inspected = false;
    // The answer has to be arranged before run(), which does not return until the dialog is
    // closed.
    answerPrintDialog(cancelWithoutChanges(), [&](QPrintDialog* dialog) {
        // A failed check inside this closure leaves only the closure. The flag shows afterwards
        // that a dialog really opened and was looked at.
        inspected = true;
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintToFile));
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintSelection));
        QVERIFY(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->printRange(), QAbstractPrintDialog::AllPages);
        QCOMPARE(dialog->minPage(), 1);
        // The upper limit is the page count given to run() below, here 3.
        QCOMPARE(dialog->maxPage(), 3);
        // The spin boxes and check boxes are Qt's own and are found by the object names Qt gives
        // them in its Unix print dialog.
        auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
        QVERIFY(copies);
        QCOMPARE(copies->value(), 2);
        auto* collate = dialog->findChild<QCheckBox*>(QStringLiteral("collate"));
        QVERIFY(collate);
        QVERIFY(!collate->isChecked());
        auto* from = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
        auto* to = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
        QVERIFY(from && to);
        QCOMPARE(from->value(), 1);
        QCOMPARE(to->value(), 3);
        QCOMPARE(from->minimum(), 1);
        QCOMPARE(to->maximum(), 3);
        auto* all = dialog->findChild<QRadioButton*>(QStringLiteral("printAll"));
        QVERIFY(all && all->isChecked());
        auto* selection = dialog->findChild<QRadioButton*>(QStringLiteral("printSelection"));
        // The control may be absent or merely hidden, and both count as not offered. isVisibleTo()
        // asks about the control itself, whether or not the dialog is on screen yet.
        QVERIFY(!selection || !selection->isVisibleTo(dialog));
        auto* fileBrowser = dialog->findChild<QWidget*>(QStringLiteral("fileBrowser"));
        QVERIFY(!fileBrowser || !fileBrowser->isVisibleTo(dialog));
        // The default printer, in the report's orientation.
        QCOMPARE(dialog->printer()->printerName(), QPrinterInfo::defaultPrinter().printerName());
        QCOMPARE(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        const QScreen* screen = dialog->screen();
        // The size includes the window frame, as the frame is what placement() positions.
        QCOMPARE(dialog->frameGeometry().topLeft(),
                 TQRPrintDialog::placement(screen->geometry(), dialog->frameGeometry().size()));
    });
    const Outcome result = PrinterSetupCommand::run(*report, 3, nullptr);
    QVERIFY(inspected);
    QCOMPARE(result, Outcome::Cancelled);
}

// First and last page both 0 mean that all pages are printed. An empty printer name leaves the
// dialog on the default printer.
void tst_printdialog::storesChoices_data() {
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<bool>("chooseRange");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("lastPage");

    QTest::newRow("all pages store 0 and 0") << 1 << false << 0 << 0 << 1 << QString() << 0 << 0;
    // On a one-page report this prints the same as "all pages", but it must be stored as 1 and 1,
    // not turned into 0 and 0.
    QTest::newRow("range 1 to 1 stores 1 and 1") << 1 << true << 1 << 1 << 1 << QString() << 1 << 1;
    QTest::newRow("range 2 to 3 of 5") << 5 << true << 2 << 3 << 1 << QString() << 2 << 3;
    QTest::newRow("3 copies") << 1 << false << 0 << 0 << 3 << QString() << 0 << 0;
    QTest::newRow("the raw queue chosen") << 1 << false << 0 << 0 << 1 << kRawQueue << 0 << 0;
}

void tst_printdialog::storesChoices() {
    REQUIRE_CUPS_SCHEDULER();
    QFETCH(int, pageCount);
    QFETCH(bool, chooseRange);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(QString, printer);
    QFETCH(int, firstPage);
    QFETCH(int, lastPage);

    auto report = loadStoredReport("QuickRep6.xml");
    // Earlier choices, so that "all pages" must clear them.
    report->PrinterSettings.FirstPage = 1;
    report->PrinterSettings.LastPage = 1;

    DialogChoices choices;
    choices.copies = copies;
    // Without a range the dialog is left on "all pages".
    if (chooseRange) choices.range = std::pair(from, to);
    choices.printer = printer;
    answerPrintDialog(choices);
    const Outcome result = PrinterSetupCommand::run(*report, pageCount, nullptr);
    QCOMPARE(result, Outcome::Stored);

    const TQuickRepPrinterSettings& settings = report->PrinterSettings;
    QCOMPARE(settings.FirstPage, firstPage);
    QCOMPARE(settings.LastPage, lastPage);
    QCOMPARE(settings.Copies, copies);
    const QString expectedPrinter =
        printer.isEmpty() ? QPrinterInfo::defaultPrinter().printerName() : printer;
    // The report keeps the printer as an index, so the expected name is translated before
    // comparing.
    QCOMPARE(settings.PrinterIndex, printerIndex(expectedPrinter));
    // No orientation was chosen in these rows, so accepting the dialog must leave the page upright
    // and 2159 wide.
    QCOMPARE(report->Page.orientation(), TPrinterOrientation::poPortrait);
    QCOMPARE(report->Page.width(), 2159.0);
}

void tst_printdialog::cancelChangesNothing() {
    REQUIRE_CUPS_SCHEDULER();
    auto report = loadStoredReport("QuickRep1.xml");
    report->PrinterSettings.Copies = 2;
    report->PrinterSettings.FirstPage = 1;
    report->PrinterSettings.LastPage = 1;
    const TQuickRepPrinterSettings before = report->PrinterSettings;
    const auto pageBefore = report->Page.values();
    // Turning a page also changes the width of its bands, so a cancelled turn has to be looked for
    // there as well as in the page values.
    const double bandWidthBefore = report->Bands.front().Size.Width;

    // Each choice differs from what the report holds: 5 copies against 2, another queue, landscape
    // against portrait. Whatever leaked through the cancel would be seen.
    DialogChoices choices;
    choices.copies = 5;
    choices.printer = kRawQueue;
    choices.orientation = QPageLayout::Landscape;
    choices.accept = false;
    answerPrintDialog(choices);
    const Outcome result = PrinterSetupCommand::run(*report, 1, nullptr);

    QCOMPARE(result, Outcome::Cancelled);
    QVERIFY(report->PrinterSettings == before);
    QCOMPARE(report->Page.orientation(), TPrinterOrientation::poPortrait);
    QVERIFY(report->Page.values() == pageBefore);
    QCOMPARE(report->Bands.front().Size.Width, bandWidthBefore);
}

// A report marked busy, as one being generated would be, is refused before any dialog appears.
void tst_printdialog::busyReportShowsNothing() {
    REQUIRE_CUPS_SCHEDULER();
    auto report = loadStoredReport("QuickRep6.xml");
    QVERIFY(report->tryMarkBusy());
    bool shown = false;
    // Had a dialog opened, this would close it and the test would see it.
    QTimer::singleShot(500, qApp, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    const Outcome result = PrinterSetupCommand::run(*report, 1, nullptr);
    // The mark was set by this test, so it is also taken off here, before the checks.
    report->markFree();
    QCOMPARE(result, Outcome::Refused);
    // run() may return at once, so the test waits past the 500 ms of the timer. Only then does
    // shown tell whether a dialog was up.
    QTest::qWait(600);
    QVERIFY(!shown);
}

// Follows a number of copies from the dialog into the report, on to the job in the queue and back
// into the next dialog, then shows that another form is not affected.
void tst_printdialog::copiesReachTheQueueForThatFormOnly() {
    REQUIRE_CUPS_SCHEDULER();
    auto prescription = loadStoredReport("qPrescricaoMedica.xml");
    auto nursing = loadStoredReport("QuickRep6.xml");

    DialogChoices choices;
    choices.copies = 3;
    choices.printer = kRawQueue;
    answerPrintDialog(choices);
    QCOMPARE(PrinterSetupCommand::run(*prescription, 1, nullptr), Outcome::Stored);
    QCOMPARE(prescription->PrinterSettings.Copies, 3);

    const auto printed = ReportPrinting::printReport(*prescription);
    QCOMPARE(printed.outcome, ReportPrinting::Outcome::Printed);
    // Read from the job itself, so it shows what the printing system was asked for and not just
    // what the report stores.
    QCOMPARE(jobCopies(printed.jobId), 3);
    // Copies are the printing system's: the document itself holds the page once.
    const auto info = pdfInfo(spooledDocument(printed.jobId));
    QVERIFY(info);
    QCOMPARE(info->pages, 1);

    // The next dialog for that form opens with 3; the other form keeps one copy.
    int copiesShown = 0;
    answerPrintDialog(cancelWithoutChanges(), [&](QPrintDialog* dialog) {
        if (auto* spin = dialog->findChild<QSpinBox*>(QStringLiteral("copies")))
            copiesShown = spin->value();
    });
    PrinterSetupCommand::run(*prescription, 1, nullptr);
    QCOMPARE(copiesShown, 3);

    // The second form gets the same queue directly, without a dialog, so its number of copies is
    // still the one it was loaded with.
    nursing->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);
    const auto other = ReportPrinting::printReport(*nursing);
    QCOMPARE(other.outcome, ReportPrinting::Outcome::Printed);
    QCOMPARE(jobCopies(other.jobId), 1);
}

void tst_printdialog::jobAsksForNoCollation_data() {
    QTest::addColumn<bool>("throughTheDialog");
    QTest::newRow("collate ticked in the dialog") << true;
    QTest::newRow("copies as stored, no dialog") << false;
}

// The dialog's collate choice is dropped, and a print never asks for collation of its own.
void tst_printdialog::jobAsksForNoCollation() {
    // Both rows reach the print with 2 copies on the raw queue. They differ only in whether the
    // dialog, with collate ticked, was used to get there.
    REQUIRE_CUPS_SCHEDULER();
    QFETCH(bool, throughTheDialog);
    auto report = loadStoredReport("QuickRep1.xml");
    if (throughTheDialog) {
        DialogChoices choices;
        choices.copies = 2;
        choices.collate = true;
        choices.printer = kRawQueue;
        // Shows that the dialog had the check box at all. Without it, ticking collate would have
        // had no effect and the row would prove nothing.
        bool collateOffered = false;
        answerPrintDialog(choices, [&](QPrintDialog* dialog) {
            collateOffered = dialog->findChild<QCheckBox*>(QStringLiteral("collate")) != nullptr;
        });
        QCOMPARE(PrinterSetupCommand::run(*report, 1, nullptr), Outcome::Stored);
        QVERIFY(collateOffered);
    } else {
        report->PrinterSettings.Copies = 2;
        report->PrinterSettings.PrinterIndex = printerIndex(kRawQueue);
    }
    QCOMPARE(report->PrinterSettings.Copies, 2);

    const auto printed = ReportPrinting::printReport(*report);
    QCOMPARE(printed.outcome, ReportPrinting::Outcome::Printed);
    const JobAttributes job(printed.jobId);
    QVERIFY(job.known());
    QCOMPARE(job.integer("copies"), std::optional<int>(2));
    // A job that carries no Collate attribute counts as one that does not ask for collation.
    QCOMPARE(job.boolean("Collate").value_or(false), false);
    QVERIFY(job.text("multiple-document-handling") !=
            QLatin1String("separate-documents-collated-copies"));
}

// Bands follow the page width: 2100 gives 1899.71 and 2794 gives 2592.92, about 200 tenths less
// than the page in both rows.
void tst_printdialog::turnedOrientationHoldsForLaterRuns_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("toLandscape");
    QTest::addColumn<double>("width");  // tenths, the turned page
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("bandWidth");
    QTest::newRow("prescription to portrait")
        << "qPrescricaoMedica.xml" << false << 2100.0 << 2970.0 << 1899.708333;
    QTest::newRow("nursing notes to landscape")
        << "QuickRep6.xml" << true << 2794.0 << 2159.0 << 2592.916667;
}

void tst_printdialog::turnedOrientationHoldsForLaterRuns() {
    REQUIRE_CUPS_SCHEDULER();
    QFETCH(QString, form);
    QFETCH(bool, toLandscape);
    QFETCH(double, width);
    QFETCH(double, length);
    QFETCH(double, bandWidth);
    auto report = loadStoredReport(form);

    DialogChoices choices;
    choices.printer = kRawQueue;
    // Each form is turned away from the way it is stored, so the dialog has a real change to pass
    // on.
    choices.orientation = toLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    answerPrintDialog(choices);
    QCOMPARE(PrinterSetupCommand::run(*report, 1, nullptr), Outcome::Stored);

    const TPrinterOrientation expected =
        toLandscape ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
    QCOMPARE(report->Page.orientation(), expected);
    QCOMPARE(report->Page.width(), width);
    QCOMPARE(report->Page.length(), length);
    // The expected widths are written with six decimals, so an exact comparison would fail. All
    // bands must have the new width, not just the first.
    for (const TQRBand& band : report->Bands) QVERIFY(qAbs(band.Size.Width - bandWidth) < 1e-5);

    // The next print lies in the new orientation...
    const auto printed = ReportPrinting::printReport(*report);
    QCOMPARE(printed.outcome, ReportPrinting::Outcome::Printed);
    QCOMPARE(printed.pagesSent, 1);
    const auto info = pdfInfo(spooledDocument(printed.jobId));
    QVERIFY(info);
    QCOMPARE(info->pages, 1);
    // The comparison gives a truth value that is set against toLandscape, so one line serves both
    // rows: wider than high for landscape, the reverse for portrait.
    QCOMPARE(info->widthPt > info->heightPt, toLandscape);

    // ...and so does a later preview's page picture.
    TQRPrinter preview(TQRPrinterDestination::PagePictures);
    // This printer object is new and learns of the turn only from the report, so the orientation
    // must have been stored there and not in the dialog or in the print before.
    preview.applyPrinterValues(*report);
    QCOMPARE(preview.outputPaper().orientation, expected);
    PicturePageDestination pictures(preview.outputPaper(), 96);
    // The paper given to the composer is the one the destination was built with, so the layout and
    // the page picture have the same measures.
    QVERIFY(composeReport(*report, pictures, preview.outputPaper()).ok());
    QCOMPARE(int(pictures.pages().size()), 1);
    const QSize size = pictures.pages().front().sizePx;
    QCOMPARE(size.width() > size.height(), toLandscape);
}

QTEST_MAIN(tst_printdialog)
#include "tst_printdialog.moc"
