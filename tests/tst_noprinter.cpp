// A printing system that runs but has no printer installed: printer setup says so and print
// does nothing. The tests' own scheduler, with its queues removed, is set up before anything
// asks for printers.

#include <QApplication>
#include <QPrinterInfo>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "LayoutFixtures.h"
#include "OwnCupsScheduler.h"
#include "PinnedFonts.h"
#include "platform/StandardErrorBox.h"
#include "preview/PreviewCommands.h"
#include "preview/PrinterSetupCommand.h"
#include "preview/PrintingSystem.h"
#include "preview/ReportPrinting.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRProgressForm.h"
#include "preview/TQRStandardPreview.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"

namespace {

// Points at main's local object and owns nothing, so it is usable only while main runs.
OwnCupsScheduler* scheduler = nullptr;  // made in main, before the application

// Started, answering, and with no queue at all.
QString startWithoutQueues() {
    // An empty string means success. Anything else is the text that initTestCase puts into its
    // failure message.
    if (!scheduler->start()) return scheduler->lastOutput();
    // The queues can go only once the scheduler answers, because lpadmin asks a running scheduler
    // to remove them.
    for (const QString& queue : {QStringLiteral("PrelarioPDF"), QStringLiteral("PrelarioRaw")}) {
        QProcess lpadmin;
        // lpadmin reports its errors on standard error, so the channels are merged for readAll to
        // pick that text up as well.
        lpadmin.setProcessChannelMode(QProcess::MergedChannels);
        lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
        // waitForFinished is also false when lpadmin cannot be started, so the exit code is looked
        // at only after a real finish.
        if (!lpadmin.waitForFinished(30000) || lpadmin.exitCode() != 0)
            return QStringLiteral("lpadmin -x %1: %2")
                .arg(queue, QString::fromLocal8Bit(lpadmin.readAll()));
    }
    return {};
}

// topLevelWidgets includes hidden windows, so a form that was created but not yet shown counts
// too.
bool progressFormExists() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TQRProgressForm*>(widget)) return true;
    return false;
}

}  // namespace

// Qt Test runs initTestCase first and then the slots in the order declared. If it fails or skips,
// none of the others run.
class tst_noprinter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noPrinterIsInstalled();
    void printerSetupShowsTheMessage();
    void printDoesNothing();
};

void tst_noprinter::initTestCase() {
    REQUIRE_PINNED_FONTS();
    QVERIFY(scheduler);
    const QString reason = scheduler->unusableReason();
    // In CI a missing scheduler is a failure, so that these tests cannot drop out unnoticed. On a
    // developer's machine it merely skips them.
    if (!reason.isEmpty() && qEnvironmentVariableIsSet("CI"))
        QFAIL(qPrintable(QStringLiteral("No own scheduler in CI: ") + reason));
    if (!reason.isEmpty()) QSKIP(qPrintable(QStringLiteral("No own scheduler: ") + reason));
    const QString failure = startWithoutQueues();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    PreviewCommands::install();
}

void tst_noprinter::noPrinterIsInstalled() {
    // An unreachable printing system could list no printers either, so this check comes first: the
    // empty list below then means that none is installed.
    QVERIFY(!PrintingSystem::unreachable());
    QVERIFY(QPrinterInfo::availablePrinters().isEmpty());
    QVERIFY(!TQRPrinter(TQRPrinterDestination::Printer).printerInstalled());
}

void tst_noprinter::printerSetupShowsTheMessage() {
    auto report = loadStoredReport("qPrescricaoMedica.xml");
    QCOMPARE(PrinterSetupCommand::run(*report, 1, nullptr), PrinterSetupCommand::Outcome::NoPrinter);

    // From the preview's button, through the standard error box, which adds the full stop.
    auto printer = std::make_shared<TQRPrinter>(TQRPrinterDestination::PagePictures);
    // Builds a finished one-page preview document by hand. The ticket from startGeneration goes
    // with the begin, page and end calls, and the page is composed on the printer's own paper.
    printer->setReport(report.get());
    printer->applyPrinterValues(*report);
    const auto ticket = printer->startGeneration();
    printer->beginDocument(ticket);
    PicturePageDestination pictures(printer->outputPaper(), 96);
    QVERIFY(composeReport(*report, pictures, printer->outputPaper()).ok());
    printer->addPage(ticket, pictures.pages().front());
    printer->endDocument(ticket, false, {});
    TQRStandardPreview preview(printer);
    preview.actions = previewActions();

    QStringList shown;
    // Caption and text are appended in turn, so a single message leaves exactly two entries and a
    // second one would fail the comparison below.
    StandardErrorBox::setPresenter(
        [&](const QString& caption, const QString& text) { shown << caption << text; });
    bool dialogShown = false;
    // A modal dialog would run its own event loop inside click(). The timer fires in that loop,
    // notes the dialog and closes it, so the test cannot hang there.
    QTimer::singleShot(300, qApp, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            modal->close();
        }
    });
    auto* button = preview.findChild<QToolButton*>(QStringLiteral("PrintSetup"));
    QVERIFY(button && button->isEnabled());
    button->click();
    StandardErrorBox::setPresenter({});
    QCOMPARE(shown, (QStringList{QStringLiteral("Prelario Torvi"),
                                 QStringLiteral("Esta impressora selecionada não é a default.")}));
    // Waits longer than the timer's 300 ms, so its check has run before dialogShown is read.
    QTest::qWait(400);
    QVERIFY(!dialogShown);
    // Equal to default-constructed settings: the refused setup left nothing behind in the report.
    QCOMPARE(report->PrinterSettings, TQuickRepPrinterSettings{});
}

void tst_noprinter::printDoesNothing() {
    auto report = loadStoredReport("QuickRep6.xml");
    bool formSeen = false;
    // Fires at the next turn of an event loop: inside printReport if that handles events,
    // otherwise in the processEvents call below.
    QTimer::singleShot(0, qApp, [&] { formSeen = progressFormExists(); });
    const auto result = ReportPrinting::printReport(*report);
    QCoreApplication::processEvents();
    QCOMPARE(result.outcome, ReportPrinting::Outcome::NoPrinter);
    QVERIFY(!formSeen);
    QVERIFY(!progressFormExists());
    QVERIFY(!report->isBusy());

    // Even with no pages to print, the outcome is the missing printer.
    const std::vector<PagePicture> none;
    QCOMPARE(ReportPrinting::printLoadedPages(none, *report, std::nullopt).outcome,
             ReportPrinting::Outcome::NoPrinter);
}

int main(int argc, char** argv) {
    // Before the application and before any thread: libcups reads CUPS_SERVER once, and the
    // scheduler's watcher is forked here.
    OwnCupsScheduler own(QStringLiteral(PRELARIO_SCHEDULER_SCRIPT));
    // own is declared before app and so is destroyed after it: the scheduler outlasts the
    // application.
    scheduler = &own;
    QApplication app(argc, argv);
    tst_noprinter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_noprinter.moc"
