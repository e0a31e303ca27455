// Faults met through the open preview, as the user meets them: the printing system going away
// before and during a print, and saves that cannot be written. Each must end in the standard
// error box with the preview still open, its page shown and its report free for the next try.

#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <optional>

#include "ErrorBoxCapture.h"
#include "LayoutFixtures.h"
#include "OwnCupsScheduler.h"
#include "PinnedFonts.h"
#include "PreviewTestSupport.h"
#include "platform/StandardErrorBox.h"
#include "preview/CupsPrintJob.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewRequest.h"
#include "preview/PrintingSystem.h"
#include "preview/SaveLoadDialogs.h"
#include "preview/TQRPreview.h"
#include "preview/TQRProgressForm.h"
#include "preview/TQRStandardPreview.h"

namespace {

OwnCupsScheduler* scheduler = nullptr;  // made in main, before the application

// Skips where the private scheduler cannot run here at all, except in CI, which must run these;
// fails where it should run but does not.
#define REQUIRE_OWN_SCHEDULER()                                                                  \
    do {                                                                                         \
        const QString reason = scheduler->unusableReason();                                      \
        if (!reason.isEmpty() && qEnvironmentVariableIsSet("CI"))                                \
            QFAIL(qPrintable(QStringLiteral("No own scheduler in CI: ") + reason));              \
        if (!reason.isEmpty()) QSKIP(qPrintable(QStringLiteral("No own scheduler: ") + reason)); \
        QVERIFY2(scheduler->start(), qPrintable(scheduler->lastOutput()));                       \
    } while (false)

// Writing a file past this many bytes fails, for root as well, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Past the limit the kernel also sends SIGXFSZ, which would end the program.
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return set_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool set_ = false;
};

QToolButton* toolButton(TQRStandardPreview& preview, const char* name) {
    return preview.findChild<QToolButton*>(QLatin1String(name));
}

bool progressWindowOpen() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TQRProgressForm*>(widget)) return true;
    return false;
}

QByteArray contents(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The documents that prints leave in the temporary folder while they run.
QStringList printDocuments() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("prelario-print-*")}, QDir::Files);
}

// The preview as the test left it, after pressing its buttons.
struct PreviewAfter {
    bool opened = false;     // the real preview window opened, once
    bool ready = false;      // its generation finished: Print enabled
    bool stillOpen = false;  // visible and still the modal window
    bool pageShown = false;
    bool printEnabled = false;
    bool setupEnabled = false;
    bool reportBusy = true;
    bool progressOpen = true;
};

// Opens the real preview of the report, as the form's command does, waits for its page, lets
// `press` work its buttons, notes what remains and closes the preview.
PreviewAfter pressInPreview(TQuickRep& report,
                            const std::function<void(TQRStandardPreview&)>& press) {
    PreviewAfter after;
    WhenPreviewOpens answer([&](TQRStandardPreview& preview) {
        // Print is enabled by the generation's last notice; the worker frees the report just
        // after it, so that is waited for too before the report's state is noted.
        after.ready =
            QTest::qWaitFor([&] { return toolButton(preview, "Print")->isEnabled(); }, 30000) &&
            PreviewGeneration::waitUntilIdle(std::chrono::seconds(30));
        if (after.ready) {
            press(preview);
            after.stillOpen = preview.isVisible() && QApplication::activeModalWidget() == &preview;
            after.pageShown = preview.pageView()->isPageLoaded();
            after.printEnabled = toolButton(preview, "Print")->isEnabled();
            after.setupEnabled = toolButton(preview, "PrintSetup")->isEnabled();
            after.reportBusy = report.isBusy();
            after.progressOpen = progressWindowOpen();
        }
        closePreview(preview);
    });
    previewReportModal(report, nullptr);
    after.opened = answer.seen() == 1;
    return after;
}

QString unreachableMessage() {
    return QStringLiteral("The printing system at %1 cannot be reached.").arg(scheduler->socket());
}

}  // namespace

class tst_faults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void printAfterTheSchedulerStopped();
    void printerSetupAfterTheSchedulerStopped();
    void schedulerDownFromTheStart_data();
    void schedulerDownFromTheStart();
    void schedulerStopsWhileTheJobIsHandedOver();
    void saveIntoAnUnwritablePlace_data();
    void saveIntoAnUnwritablePlace();
    void failedSaveOverAnOlderFileKeepsIt();
};

void tst_faults::initTestCase() {
    REQUIRE_PINNED_FONTS();
    QVERIFY(scheduler);
    PreviewCommands::install();
}

void tst_faults::cleanup() {
    CupsPrintJob::setBeforeSubmitHook({});
    SaveLoadDialogs::setSaveAsker({});
    StandardErrorBox::setPresenter({});
    QVERIFY2(scheduler->stop(), qPrintable(scheduler->lastOutput()));
}

void tst_faults::cleanupTestCase() {
    QVERIFY2(scheduler->stop(), qPrintable(scheduler->lastOutput()));
}

void tst_faults::printAfterTheSchedulerStopped() {
    REQUIRE_OWN_SCHEDULER();
    auto report = loadGenerationReport("QuickRep1.xml");
    ErrorBoxes boxes;
    bool openedOnAPrinter = false;
    std::optional<QString> downBefore;
    bool stopped = false;
    std::optional<QString> downAfter;
    const PreviewAfter after = pressInPreview(*report, [&](TQRStandardPreview& preview) {
        openedOnAPrinter = preview.printerObject()->printerInstalled();
        downBefore = PrintingSystem::unreachable();
        stopped = scheduler->stop();
        downAfter = PrintingSystem::unreachable();
        QTest::mouseClick(toolButton(preview, "Print"), Qt::LeftButton);
    });

    QVERIFY(after.opened);
    QVERIFY(after.ready);
    QVERIFY(openedOnAPrinter);
    QVERIFY2(!downBefore, qPrintable(downBefore.value_or(QString())));
    QVERIFY2(stopped, qPrintable(scheduler->lastOutput()));
    QVERIFY(downAfter);
    // Not the silence of a machine without printers: the user is told the print did not go.
    QCOMPARE(boxes.captions, QStringList{QStringLiteral("Prelario Torvi")});
    QCOMPARE(boxes.texts, QStringList{unreachableMessage()});
    QVERIFY(after.stillOpen);
    QVERIFY(after.pageShown);
    QVERIFY(after.printEnabled);
    QVERIFY(!after.reportBusy);
    QVERIFY(!after.progressOpen);
    QVERIFY(!report->isBusy());
}

void tst_faults::printerSetupAfterTheSchedulerStopped() {
    REQUIRE_OWN_SCHEDULER();
    auto report = loadGenerationReport("QuickRep6.xml");
    const TQuickRepPrinterSettings settingsBefore = report->PrinterSettings;
    ErrorBoxes boxes;
    bool openedOnAPrinter = false;
    bool stopped = false;
    bool dialogShown = false;
    QObject dialogWatch;  // the watch below ends with this test
    const PreviewAfter after = pressInPreview(*report, [&](TQRStandardPreview& preview) {
        openedOnAPrinter = preview.printerObject()->printerInstalled();
        stopped = scheduler->stop();
        // A print dialog would hold the click: this closes it, and the test fails on it.
        QTimer::singleShot(2000, &dialogWatch, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &preview) {
                dialogShown = true;
                modal->close();
            }
        });
        QTest::mouseClick(toolButton(preview, "PrintSetup"), Qt::LeftButton);
    });

    QVERIFY(after.opened);
    QVERIFY(after.ready);
    QVERIFY(openedOnAPrinter);
    QVERIFY2(stopped, qPrintable(scheduler->lastOutput()));
    QVERIFY(!dialogShown);
    // The printing system's own message, not that of a machine without printers.
    QCOMPARE(boxes.captions, QStringList{QStringLiteral("Prelario Torvi")});
    QCOMPARE(boxes.texts, QStringList{unreachableMessage()});
    QVERIFY(after.stillOpen);
    QVERIFY(after.pageShown);
    QVERIFY(after.setupEnabled);
    QVERIFY(!after.reportBusy);
    QVERIFY(report->PrinterSettings == settingsBefore);
}

void tst_faults::schedulerDownFromTheStart_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("print") << QByteArray("Print");
    QTest::newRow("printer setup") << QByteArray("PrintSetup");
}

// A scheduler that is not running lists no printer either; that is still a failure of the
// printing system, with its own text, not a machine without printers.
void tst_faults::schedulerDownFromTheStart() {
    QFETCH(QByteArray, button);
    REQUIRE_OWN_SCHEDULER();
    QVERIFY2(scheduler->stop(), qPrintable(scheduler->lastOutput()));
    auto report = loadGenerationReport("qPrescricaoMedica.xml");
    const TQuickRepPrinterSettings settingsBefore = report->PrinterSettings;
    ErrorBoxes boxes;
    bool openedOnAPrinter = true;
    bool dialogShown = false;
    QObject dialogWatch;  // the watch below ends with this test
    const PreviewAfter after = pressInPreview(*report, [&](TQRStandardPreview& preview) {
        openedOnAPrinter = preview.printerObject()->printerInstalled();
        QTimer::singleShot(2000, &dialogWatch, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &preview) {
                dialogShown = true;
                modal->close();
            }
        });
        QTest::mouseClick(toolButton(preview, button.constData()), Qt::LeftButton);
    });

    QVERIFY(after.opened);
    QVERIFY(after.ready);
    QVERIFY(!openedOnAPrinter);
    QVERIFY(!dialogShown);
    QCOMPARE(boxes.captions, QStringList{QStringLiteral("Prelario Torvi")});
    QCOMPARE(boxes.texts, QStringList{unreachableMessage()});
    QVERIFY(after.stillOpen);
    QVERIFY(after.pageShown);
    QVERIFY(!after.reportBusy);
    QVERIFY(!after.progressOpen);
    QVERIFY(report->PrinterSettings == settingsBefore);
}

void tst_faults::schedulerStopsWhileTheJobIsHandedOver() {
    REQUIRE_OWN_SCHEDULER();
    auto report = loadGenerationReport("qPrescricaoMedica.xml");
    ErrorBoxes boxes;
    int handOvers = 0;
    bool stopped = false;
    bool busyAtHandOver = false;
    QStringList documentsAtHandOver;
    CupsPrintJob::setBeforeSubmitHook([&] {
        ++handOvers;
        busyAtHandOver = report->isBusy();  // the page is laid out, the job not yet queued
        documentsAtHandOver = printDocuments();
        stopped = scheduler->stop();
    });
    const PreviewAfter after = pressInPreview(*report, [&](TQRStandardPreview& preview) {
        QTest::mouseClick(toolButton(preview, "Print"), Qt::LeftButton);
    });
    CupsPrintJob::setBeforeSubmitHook({});

    QVERIFY(after.opened);
    QVERIFY(after.ready);
    QCOMPARE(handOvers, 1);
    QVERIFY(busyAtHandOver);
    QCOMPARE(documentsAtHandOver.size(), 1);
    QVERIFY2(stopped, qPrintable(scheduler->lastOutput()));
    QCOMPARE(boxes.captions, QStringList{QStringLiteral("Prelario Torvi")});
    QCOMPARE(boxes.texts, QStringList{unreachableMessage()});
    QVERIFY(after.stillOpen);
    QVERIFY(after.pageShown);
    QVERIFY(after.printEnabled);
    QVERIFY(after.setupEnabled);
    QVERIFY(!after.reportBusy);
    QVERIFY(!after.progressOpen);
    // The document that was not taken is not left behind.
    QCOMPARE(printDocuments(), QStringList());
}

void tst_faults::saveIntoAnUnwritablePlace_data() {
    QTest::addColumn<QString>("place");
    // Neither stops root by permissions: the path itself cannot hold a file.
    QTest::newRow("folder that is a regular file") << "file as folder";
    QTest::newRow("folder of the process file system") << "/proc/1";
}

void tst_faults::saveIntoAnUnwritablePlace() {
    QFETCH(QString, place);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString target;
    if (place == QLatin1String("file as folder")) {
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        target = dir.filePath(QStringLiteral("plain/report.QRP"));
    } else {
        target = place + QStringLiteral("/prelario-faults.QRP");
    }
    SaveLoadDialogs::setSaveAsker([&](QWidget*) { return target; });

    auto report = loadGenerationReport("QuickRep6.xml");
    ErrorBoxes boxes;
    const PreviewAfter after = pressInPreview(*report, [&](TQRStandardPreview& preview) {
        QTest::mouseClick(toolButton(preview, "SaveReport"), Qt::LeftButton);
    });

    QVERIFY(after.opened);
    QVERIFY(after.ready);
    QCOMPARE(boxes.captions, QStringList{QStringLiteral("Prelario Torvi")});
    const QString text = boxes.texts.value(0);
    QVERIFY2(text.contains(QLatin1String("save"), Qt::CaseInsensitive) && text.endsWith(u'.'),
             qPrintable(text));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(after.stillOpen);
    QVERIFY(after.pageShown);
    QVERIFY(after.printEnabled);
    QVERIFY(!after.reportBusy);
    if (place == QLatin1String("file as folder")) {
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("plain")});
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("plain"))).size(), 0);
    }
}

void tst_faults::failedSaveOverAnOlderFileKeepsIt() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("report.QRP"));
    SaveLoadDialogs::setSaveAsker([&](QWidget*) { return target; });
    ErrorBoxes boxes;
    constexpr int kRoomForNewFile = 1024;

    // The older file: the nursing notes, saved from their preview.
    auto nursing = loadGenerationReport("QuickRep6.xml");
    QVERIFY(pressInPreview(*nursing, [&](TQRStandardPreview& preview) {
                QTest::mouseClick(toolButton(preview, "SaveReport"), Qt::LeftButton);
            }).opened);
    QCOMPARE(boxes.texts, QStringList());
    const QByteArray older = contents(target);
    QVERIFY(!older.isEmpty());

    // The medical notes over it; the disk fills after the first kilobyte of the new file.
    auto medical = loadGenerationReport("QuickRep1.xml");
    bool limited = false;
    QStringList boxesAfterFailure;
    QByteArray bytesAfterFailure;
    QStringList filesAfterFailure;
    const PreviewAfter after = pressInPreview(*medical, [&](TQRStandardPreview& preview) {
        {
            FileSizeLimit limit(kRoomForNewFile);
            limited = limit.isSet();
            QTest::mouseClick(toolButton(preview, "SaveReport"), Qt::LeftButton);
        }
        boxesAfterFailure = boxes.texts;
        bytesAfterFailure = contents(target);
        filesAfterFailure = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Room again: the same preview saves.
        QTest::mouseClick(toolButton(preview, "SaveReport"), Qt::LeftButton);
    });

    QVERIFY(after.opened);
    QVERIFY(after.ready);
    QVERIFY(limited);
    QCOMPARE(boxes.captions, QStringList{QStringLiteral("Prelario Torvi")});
    QCOMPARE(boxesAfterFailure.size(), 1);
    QVERIFY2(boxesAfterFailure.first().contains(QLatin1String("save"), Qt::CaseInsensitive),
             qPrintable(boxesAfterFailure.first()));
    QCOMPARE(bytesAfterFailure, older);  // byte for byte
    QCOMPARE(filesAfterFailure, QStringList{QStringLiteral("report.QRP")});
    QVERIFY(after.stillOpen);
    QVERIFY(after.pageShown);
    QVERIFY(after.printEnabled);
    QVERIFY(!after.reportBusy);

    QCOMPARE(boxes.texts.size(), 1);  // the second save went through
    const QByteArray newer = contents(target);
    QVERIFY(newer.size() > kRoomForNewFile);  // so the failure came in mid-write
    QVERIFY(newer != older);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("report.QRP")});
}

int main(int argc, char** argv) {
    // Before the application and before any thread: libcups reads CUPS_SERVER once, and the
    // scheduler's watcher is forked here.
    OwnCupsScheduler own(QStringLiteral(PRELARIO_SCHEDULER_SCRIPT));
    scheduler = &own;
    // Temporary files of this program alone, so that a print's leftovers can be counted.
    const QString scratch = own.path() + QStringLiteral("/scratch");
    QDir().mkpath(scratch);
    qputenv("TMPDIR", QFile::encodeName(scratch));

    QApplication app(argc, argv);
    tst_faults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
