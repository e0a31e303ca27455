#include "preview/PageNotices.h"

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "preview/TQRPrinter.h"

namespace {

struct Notice {
    std::weak_ptr<TQRPrinter> printer;
    int pagesAvailable = 0;
};

class NoticeQueue {
public:
    void push(Notice notice) {
        std::lock_guard lock(mutex_);
        notices_.push_back(std::move(notice));
    }
    std::deque<Notice> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(notices_, {});
    }

private:
    std::mutex mutex_;
    std::deque<Notice> notices_;
};

// Lives on the UI thread for the rest of the run.
class NoticeReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void deliver() { PageNotices::deliverPending(); }
};

// Never destroyed: a worker may still post while the program ends.
NoticeQueue& queue() {
    static auto* instance = new NoticeQueue;
    return *instance;
}

std::atomic<NoticeReceiver*> receiver{nullptr};

// Posts the wake-up through the UI thread's event queue. Invoked by name: the event carries
// nothing that the receiver reads.
void wakeReceiver() {
    if (NoticeReceiver* r = receiver.load())
        QMetaObject::invokeMethod(r, "deliver", Qt::QueuedConnection);
}

}  // namespace

namespace PageNotices {

void prepare() {
    if (receiver.load()) return;
    auto* made = new NoticeReceiver;
    made->moveToThread(QCoreApplication::instance()->thread());
    receiver.store(made);
}

void post(std::weak_ptr<TQRPrinter> printer, int pagesAvailable) {
    queue().push(Notice{std::move(printer), pagesAvailable});
    wakeReceiver();
}

void deliverPending() {
    for (Notice& notice : queue().takeAll())
        if (const auto printer = notice.printer.lock())
            printer->deliverNotice(notice.pagesAvailable);
}

}  // namespace PageNotices

#include "PageNotices.moc"
