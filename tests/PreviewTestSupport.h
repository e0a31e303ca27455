#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <semaphore>

#include "LayoutFixtures.h"
#include "preview/PageNotices.h"
#include "preview/PreviewGeneration.h"
#include "preview/TQRPrinter.h"
#include "preview/TQRStandardPreview.h"
#include "report/TQuickRep.h"

// Frees a test's report only once no generation runs, as the main window frees its own: a
// preview that closes leaves its worker to finish on the report.
struct FreeWhenNoGenerationRuns {
    void operator()(TQuickRep* report) const {
        PreviewGeneration::waitUntilIdle();
        delete report;
    }
};
using GenerationReport = std::unique_ptr<TQuickRep, FreeWhenNoGenerationRuns>;

// A stored form for a test that previews it or starts generations on it.
inline GenerationReport loadGenerationReport(const QString& fileName) {
    return GenerationReport(loadStoredReport(fileName).release());
}

// Holds every preview generation started while it lives just before the report is
// composed, until released. Its state is shared with the workers, so a worker that passes
// the gate late never touches a freed object.
class GenerationGate {
public:
    GenerationGate() : state_(std::make_shared<State>()) {
        PreviewGeneration::setBeforeComposeHook([state = state_] {
            state->arrived.release();
            state->open.acquire();
        });
    }
    ~GenerationGate() {
        PreviewGeneration::setBeforeComposeHook({});
        state_->open.release(kPlenty);
        PreviewGeneration::waitUntilIdle(std::chrono::seconds(30));
    }
    GenerationGate(const GenerationGate&) = delete;
    GenerationGate& operator=(const GenerationGate&) = delete;

    // Waits (without running the event loop) until a worker stands at the gate.
    bool waitArrived() { return state_->arrived.try_acquire_for(std::chrono::seconds(10)); }
    void release(int workers = 1) { state_->open.release(workers); }

private:
    static constexpr std::ptrdiff_t kPlenty = 1000;
    struct State {
        std::counting_semaphore<kPlenty * 2> arrived{0};
        std::counting_semaphore<kPlenty * 2> open{0};
    };
    std::shared_ptr<State> state_;
};

// Waits until every generation started so far has ended, then hands every page notice they
// posted to its printer object: none can come later. False if the workers did not end.
inline bool deliverEveryNotice() {
    if (!PreviewGeneration::waitUntilIdle(std::chrono::seconds(30))) return false;
    QCoreApplication::sendPostedEvents();  // the wake-ups the workers posted
    PageNotices::deliverPending();
    return true;
}

// Answers the next preview window that is shown modally, once, from a repeating timer; the
// answer must close it. Counts how many it saw.
class WhenPreviewOpens : public QObject {
public:
    explicit WhenPreviewOpens(std::function<void(TQRStandardPreview&)> answer)
        : answer_(std::move(answer)) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* preview = qobject_cast<TQRStandardPreview*>(QApplication::activeModalWidget());
            if (!preview || preview == last_) return;
            last_ = preview;
            ++seen_;
            answer_(*preview);
        });
        timer_.start();
    }
    int seen() const { return seen_; }

private:
    std::function<void(TQRStandardPreview&)> answer_;
    QTimer timer_;
    QPointer<TQRStandardPreview> last_;  // a later window may take the same address
    int seen_ = 0;
};

// Closes a preview the way its Close button does.
inline void closePreview(TQRStandardPreview& preview) { preview.reject(); }

// A preview generation of the report started as the preview request starts it, without a
// window: busy mark, printer values, worker.
inline std::shared_ptr<TQRPrinter> startGeneration(TQuickRep& report) {
    auto printer = std::make_shared<TQRPrinter>(TQRPrinterDestination::PagePictures);
    printer->setReport(&report);
    if (!report.tryMarkBusy()) return nullptr;
    printer->applyPrinterValues(report);
    PreviewGeneration::start(report, printer, printer->outputPaper(), printer->resolution());
    return printer;
}

// The same, waited for: the pages are there and the report is free again.
inline std::shared_ptr<TQRPrinter> generated(TQuickRep& report) {
    auto printer = startGeneration(report);
    if (printer && !PreviewGeneration::waitUntilIdle(std::chrono::seconds(30))) return nullptr;
    return printer;
}
