#include "preview/PreviewGeneration.h"

#include <condition_variable>
#include <exception>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "preview/PageNotices.h"
#include "preview/TQRPrinter.h"
#include "report/PicturePageDestination.h"
#include "report/ReportComposer.h"
#include "report/TQuickRep.h"

namespace {

// The workers started and not yet joined. A worker marks itself ended as its last step; the
// next start() or waitUntilIdle() joins it, so that everything it did, down to the thread's
// own clean-up, is complete before its pages are touched again. Never destroyed: a worker may
// still run while the program ends.
struct Workers {
    struct Worker {
        quint64 id = 0;
        std::thread thread;
        bool ended = false;
    };
    std::mutex mutex;
    std::condition_variable idle;
    std::list<Worker> all;
    quint64 lastId = 0;
    int running = 0;
    std::function<void()> beforeCompose;
    std::function<void()> beforeIdleWait;

    void markEnded(quint64 id) {
        std::lock_guard lock(mutex);
        for (Worker& w : all)
            if (w.id == id) w.ended = true;
        --running;
        idle.notify_all();
    }

    // Joins the workers that have ended; outside the lock, as joining may wait a moment.
    void joinEnded() {
        std::list<Worker> ended;
        {
            std::lock_guard lock(mutex);
            for (auto it = all.begin(); it != all.end();) {
                const auto next = std::next(it);
                if (it->ended) ended.splice(ended.end(), all, it);
                it = next;
            }
        }
        for (Worker& w : ended)
            if (w.thread.joinable()) w.thread.join();
    }
};

Workers& workers() {
    static auto* instance = new Workers;
    return *instance;
}

void run(TQuickRep& report, std::shared_ptr<TQRPrinter> printer, TQRPrinter::Ticket ticket,
         OutputPaper paper, double r, std::function<void()> beforeCompose) {
    const std::weak_ptr<TQRPrinter> notify = printer;
    CompositionResult result;
    try {
        if (beforeCompose) beforeCompose();
        if (printer->beginDocument(ticket)) {
            PicturePageDestination destination(paper, r);
            destination.onPageFinished = [&](int finished) {
                if (finished < 1) return;
                if (printer->addPage(ticket, destination.pages()[size_t(finished - 1)]))
                    PageNotices::post(notify, finished);
            };
            result = composePages(report, destination, paper, &printer->stopFlag());
        }
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    } catch (...) {
        result.error = QStringLiteral("The page could not be generated");
    }
    const bool discard = result.cancelled || printer->stopRequested();
    if (const auto available = printer->endDocument(ticket, discard, result.error))
        PageNotices::post(notify, *available);
    report.markFree();
    printer.reset();  // the last owner frees the pages
}

}  // namespace

namespace PreviewGeneration {

void start(TQuickRep& report, std::shared_ptr<TQRPrinter> printer, const OutputPaper& paper,
           double r) {
    PageNotices::prepare();
    workers().joinEnded();
    const TQRPrinter::Ticket ticket = printer->startGeneration();
    std::lock_guard lock(workers().mutex);
    std::function<void()> hook = workers().beforeCompose;
    const quint64 id = ++workers().lastId;
    // Made under the lock: the worker's last step waits until its entry is in the list.
    workers().all.push_back({id, std::thread(), false});
    try {
        workers().all.back().thread =
            std::thread([&report, printer, ticket, paper, r, hook = std::move(hook), id]() mutable {
                run(report, std::move(printer), ticket, paper, r, std::move(hook));
                workers().markEnded(id);
            });
    } catch (...) {
        workers().all.pop_back();
        printer->endDocument(ticket, true, QStringLiteral("The page generation could not start"));
        report.markFree();
        throw;
    }
    ++workers().running;
}

int running() {
    std::lock_guard lock(workers().mutex);
    return workers().running;
}

namespace {

// Waits until no worker runs, or until the time given has run out; then joins the ended ones.
bool waitForWorkers(std::optional<std::chrono::milliseconds> timeout) {
    Workers& w = workers();
    std::function<void()> hook;
    {
        std::lock_guard lock(w.mutex);
        if (w.running > 0) hook = w.beforeIdleWait;
    }
    // Outside the lock: the hook may let a worker go on, which takes the lock.
    if (hook) hook();
    {
        const auto noneRunning = [&w] { return w.running == 0; };
        std::unique_lock lock(w.mutex);
        if (!timeout)
            w.idle.wait(lock, noneRunning);
        else if (!w.idle.wait_for(lock, *timeout, noneRunning))
            return false;
    }
    w.joinEnded();
    return true;
}

}  // namespace

void waitUntilIdle() { waitForWorkers(std::nullopt); }

bool waitUntilIdle(std::chrono::milliseconds timeout) { return waitForWorkers(timeout); }

void setBeforeComposeHook(std::function<void()> hook) {
    std::lock_guard lock(workers().mutex);
    workers().beforeCompose = std::move(hook);
}

void setIdleWaitHook(std::function<void()> hook) {
    std::lock_guard lock(workers().mutex);
    workers().beforeIdleWait = std::move(hook);
}

}  // namespace PreviewGeneration
