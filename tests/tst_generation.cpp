// Page generation for the preview beside the user interface: the busy report, the hand-over
// of pages and notices to the user-interface thread, stopping, and who frees the pages.
// Labelled "threads": the tsan preset runs it under ThreadSanitizer.
#include <QApplication>
#include <QPrinterInfo>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <array>

#include "LayoutFixtures.h"
#include "PinnedFonts.h"
#include "PreviewTestSupport.h"
#include "preview/PageNotices.h"
#include "preview/PreviewGeneration.h"
#include "preview/PreviewRequest.h"
#include "preview/TQRPreview.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"

namespace {

using namespace std::chrono_literals;

struct Notice {
    int pages = 0;
    bool onUiThread = false;
    TQRPrinterStatus status = TQRPrinterStatus::Ready;
};

}  // namespace

class tst_Generation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_PINNED_FONTS(); }
    void cleanup();

    void closeAtOnceThenRequestAgain();
    void noticesArriveOnUiThread();
    void noticeBeforePreviewIsNotLost_data();
    void noticeBeforePreviewIsNotLost();
    void stopDiscardsPagesAndWorkerFreesThem();
    void threeReportsGenerateAtOnce();
    void quickRequestsInARow();
};

void tst_Generation::cleanup() {
    PreviewGeneration::setBeforeComposeHook({});
    QVERIFY(PreviewGeneration::waitUntilIdle(30s));
}

void tst_Generation::closeAtOnceThenRequestAgain() {
    const auto report = loadGenerationReport("QuickRep1.xml");
    std::weak_ptr<TQRPrinter> firstPrinter;
    {
        GenerationGate gate;
        WhenPreviewOpens answer([&](TQRStandardPreview& preview) {
            firstPrinter = preview.printerObject();
            closePreview(preview);
        });
        previewReportModal(*report, nullptr);
        QCOMPARE(answer.seen(), 1);
        QVERIFY(gate.waitArrived());

        // The generation is held: the report is busy, and a new request shows nothing.
        QVERIFY(report->isBusy());
        const auto stillHeld = firstPrinter.lock();
        QVERIFY(stillHeld);
        QVERIFY(stillHeld->stopRequested());
        QVERIFY(stillHeld->generating());
        previewReportModal(*report, nullptr);
        QCOMPARE(answer.seen(), 1);
        QVERIFY(!QApplication::activeModalWidget());

        gate.release();
        QVERIFY(PreviewGeneration::waitUntilIdle(30s));
        QVERIFY(!report->isBusy());
        // Stopped: the worker discarded the pages.
        QCOMPARE(stillHeld->status(), TQRPrinterStatus::Finished);
        QCOMPARE(stillHeld->pageCount(), 0);
        QVERIFY(stillHeld->pages().empty());
    }
    // Nobody else held the printer object: it is gone.
    QVERIFY(firstPrinter.expired());

    // After the generation has ended the request works again.
    bool loaded = false;
    WhenPreviewOpens answer([&](TQRStandardPreview& preview) {
        loaded = QTest::qWaitFor([&] { return preview.pageView()->isPageLoaded(); }, 10000);
        closePreview(preview);
    });
    previewReportModal(*report, nullptr);
    QCOMPARE(answer.seen(), 1);
    QVERIFY(loaded);
}

void tst_Generation::noticesArriveOnUiThread() {
    const auto report = loadGenerationReport("qPrescricaoMedica.xml");
    GenerationGate gate;
    const auto printer = startGeneration(*report);
    QVERIFY(printer);
    std::vector<Notice> notices;
    printer->onPagesAvailable = [&](int pages) {
        notices.push_back({pages, QThread::currentThread() == qApp->thread(), printer->status()});
    };
    QVERIFY(gate.waitArrived());
    QCOMPARE(printer->status(), TQRPrinterStatus::Ready);
    QVERIFY(printer->generating());
    gate.release();

    QVERIFY(PreviewGeneration::waitUntilIdle(30s));
    QVERIFY(notices.empty());  // nothing is delivered outside the event loop
    QVERIFY(deliverEveryNotice());
    QCOMPARE(notices.size(), size_t(2));
    // One for the finished page, one when the document has ended.
    QCOMPARE(notices[0].pages, 1);
    QCOMPARE(notices[1].pages, 1);
    QVERIFY(notices[0].onUiThread && notices[1].onUiThread);
    QCOMPARE(notices[1].status, TQRPrinterStatus::Finished);
    QCOMPARE(printer->pageCount(), 1);
    QCOMPARE(printer->page(1)->sizePx, QSize(1123, 794));
    QVERIFY(!printer->generating());
    QVERIFY(printer->error().isEmpty());
    QVERIFY(!report->isBusy());
}

void tst_Generation::noticeBeforePreviewIsNotLost_data() {
    QTest::addColumn<bool>("deliveredFirst");
    QTest::newRow("notices delivered before the window exists") << true;
    QTest::newRow("notices still queued when the window opens") << false;
}

void tst_Generation::noticeBeforePreviewIsNotLost() {
    QFETCH(bool, deliveredFirst);
    const auto report = loadGenerationReport("QuickRep6.xml");
    const auto printer = generated(*report);
    QVERIFY(printer);
    if (deliveredFirst) PageNotices::deliverPending();

    TQRStandardPreview preview(printer);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QTRY_VERIFY(preview.pageView()->isPageLoaded());
    QCOMPARE(preview.pageLine(), QStringLiteral("Page 1 of 1"));
    QCOMPARE(preview.pageView()->mode(), zoom::Mode::Width);
    QVERIFY(preview.findChild<QToolButton*>("PrintSetup")->isEnabled());
    QVERIFY(preview.findChild<QToolButton*>("Print")->isEnabled());
    // Late notices change nothing, not even the zoom the user chose since: every one still
    // queued, and one more like the last.
    preview.findChild<QToolButton*>("Zoom100")->click();
    QCOMPARE(preview.pageView()->mode(), zoom::Mode::Fixed);
    QVERIFY(deliverEveryNotice());
    PageNotices::post(printer, 1);
    QVERIFY(deliverEveryNotice());
    QCOMPARE(preview.pageLine(), QStringLiteral("Page 1 of 1"));
    QCOMPARE(preview.currentPage(), 1);
    QCOMPARE(preview.pageView()->mode(), zoom::Mode::Fixed);
    QCOMPARE(preview.pageView()->zoom(), 100);
}

void tst_Generation::stopDiscardsPagesAndWorkerFreesThem() {
    const auto report = loadGenerationReport("QuickRep1.xml");
    GenerationGate gate;
    auto printer = startGeneration(*report);
    QVERIFY(printer);
    QVERIFY(gate.waitArrived());
    printer->requestStop();
    const std::weak_ptr<TQRPrinter> watched = printer;
    printer.reset();  // the window has closed: the worker is the last owner
    QVERIFY(!watched.expired());

    gate.release();
    QVERIFY(PreviewGeneration::waitUntilIdle(30s));
    QVERIFY(watched.expired());
    QVERIFY(!report->isBusy());
    PageNotices::deliverPending();  // notices for a freed printer object go nowhere
}

void tst_Generation::threeReportsGenerateAtOnce() {
    const std::array reports{loadGenerationReport("qPrescricaoMedica.xml"),
                             loadGenerationReport("QuickRep6.xml"), loadGenerationReport("QuickRep1.xml")};
    const std::array<QSize, 3> sizes{QSize(1123, 794), QSize(816, 1056), QSize(816, 1056)};
    GenerationGate gate;
    std::vector<std::shared_ptr<TQRPrinter>> printers;
    for (const auto& report : reports) {
        printers.push_back(startGeneration(*report));
        QVERIFY(printers.back());
    }
    for (int i = 0; i < 3; ++i) QVERIFY(gate.waitArrived());
    for (const auto& report : reports) QVERIFY(report->isBusy());
    // A second generation of a busy report does not start; the others are unaffected.
    QVERIFY(!startGeneration(*reports[1]));
    gate.release(3);

    QVERIFY(PreviewGeneration::waitUntilIdle(30s));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!reports[i]->isBusy());
        QCOMPARE(printers[i]->status(), TQRPrinterStatus::Finished);
        QCOMPARE(printers[i]->pageCount(), 1);
        QCOMPARE(printers[i]->page(1)->sizePx, sizes[i]);
    }
}

void tst_Generation::quickRequestsInARow() {
    const std::array reports{loadGenerationReport("qPrescricaoMedica.xml"),
                             loadGenerationReport("QuickRep6.xml"), loadGenerationReport("QuickRep1.xml")};
    // Each preview is closed the moment it shows; the next request follows at once, often
    // while the earlier generation of the same report still runs.
    WhenPreviewOpens answer([](TQRStandardPreview& preview) { closePreview(preview); });
    constexpr int kRequests = 30;
    for (int i = 0; i < kRequests; ++i) previewReportModal(*reports[size_t(i % 3)], nullptr);
    QVERIFY(answer.seen() >= 3);
    QVERIFY(answer.seen() <= kRequests);
    QVERIFY(PreviewGeneration::waitUntilIdle(30s));
    for (const auto& report : reports) QVERIFY(!report->isBusy());
    // Notices for the closed previews' printer objects, freed by now, go nowhere.
    QVERIFY(deliverEveryNotice());
}

QTEST_MAIN(tst_Generation)
#include "tst_generation.moc"
