// Soak: the program's real start-up, then, in place of its message loop, rounds of use in one
// process. Each round opens the preview of every form from its main-window button and closes
// it as soon as its page has been painted; every few rounds (the first included) each preview
// first prints its form with its Print button, to the default printer. The live heap is read
// after the first round and at the end; the run fails when it grew by more than the bound.
//
//   soak_prelario [--rounds N] [--print-every K] [--bound-mib M] [--bound-percent P]
//                 [--pixmap-cache-kib N]
//
// Defaults: 200 rounds, a print every 10 rounds (20 prints of each form), a bound of
// 5 MiB or 10 % of the first round's live heap, whichever is larger.
// Live heap: mallinfo2()'s bytes in use in every arena plus the blocks mapped on their own.
// --pixmap-cache-kib N sets the limit of Qt's pixmap cache (10240 KiB by default), to tell
// what that cache holds from memory that nothing frees.
// Exit status: 0 within the bound, 1 above it, 2 when a preview or a print went wrong.

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Startup.h"
#include "platform/StandardErrorBox.h"
#include "preview/PreviewGeneration.h"
#include "preview/TQRPreview.h"
#include "preview/TQRStandardPreview.h"
#include "uPrelarioTorvi.h"

namespace {

struct Options {
    int rounds = 200;
    int printEvery = 10;
    double boundMiB = 5;
    double boundPercent = 10;
    int pixmapCacheKiB = -1;  // -1: Qt's own limit
};

constexpr int kPreviewTimeoutMs = 20000;

double liveHeapMiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Documents the test scheduler has kept (PreserveJobFiles), one per job; -1 without that
// scheduler. Its job list cannot tell: the scheduler answers with 500 jobs at most.
int keptDocuments() {
    const QString folder = qEnvironmentVariable("PRELARIO_CUPS_DIR");
    if (folder.isEmpty()) return -1;
    return static_cast<int>(QDir(folder + QStringLiteral("/spool"))
                                .entryList({QStringLiteral("d*-001")}, QDir::Files)
                                .size());
}

// Answers every preview that opens: once its page has been painted it prints (when asked to)
// and closes. Runs from a repeating timer, which also fires inside the preview's own loop.
class PreviewAnswer : public QObject {
public:
    PreviewAnswer() {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &PreviewAnswer::step);
        timer_.start();
        qApp->installEventFilter(this);
    }
    ~PreviewAnswer() override { qApp->removeEventFilter(this); }

    void expect(bool print) {
        print_ = print;
        printed_ = false;
        painted_ = false;
        preview_ = nullptr;
    }
    int seen() const { return seen_; }
    int printsClicked() const { return prints_; }
    int timeouts() const { return timeouts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && preview_ && !painted_) {
            TQRPreview* view = preview_->pageView();
            if (watched == view->viewport() && view->isPageLoaded()) painted_ = true;
        }
        return false;
    }

private:
    void step() {
        if (acting_) return;  // a print lets events through; the timer comes back meanwhile
        auto* preview = qobject_cast<TQRStandardPreview*>(QApplication::activeModalWidget());
        if (!preview) return;
        if (preview != preview_) {
            preview_ = preview;
            painted_ = false;
            opened_.start();
            ++seen_;
        }
        if (!painted_) {
            if (opened_.elapsed() > kPreviewTimeoutMs) {
                ++timeouts_;
                preview->reject();
            }
            return;
        }
        acting_ = true;
        if (print_ && !printed_) {
            auto* button = preview->findChild<QToolButton*>(QStringLiteral("Print"));
            // Enabled once the generation has ended.
            if (!button || !button->isEnabled()) {
                acting_ = false;
                return;
            }
            printed_ = true;
            ++prints_;
            button->click();
        }
        preview->reject();
        acting_ = false;
    }

    QTimer timer_;
    QPointer<TQRStandardPreview> preview_;
    QElapsedTimer opened_;
    bool print_ = false;
    bool printed_ = false;
    bool painted_ = false;
    bool acting_ = false;
    int seen_ = 0;
    int prints_ = 0;
    int timeouts_ = 0;
};

// Lets ended workers go and frees what closed windows left for later.
void settle() {
    PreviewGeneration::waitUntilIdle(std::chrono::seconds(30));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool waitUntilFree(const TQuickRep& report) {
    QElapsedTimer timer;
    timer.start();
    while (report.isBusy()) {
        if (timer.elapsed() > kPreviewTimeoutMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

double parsed(const char* text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (!end || *end || value < 0) {
        std::fprintf(stderr, "soak_prelario: bad value for %s\n", option);
        std::exit(2);
    }
    return value;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "soak_prelario: %s needs a value\n", arg.c_str());
            std::exit(2);
        }
        const char* value = argv[++i];
        if (arg == "--rounds")
            options.rounds = std::max(1, static_cast<int>(parsed(value, "--rounds")));
        else if (arg == "--print-every")
            options.printEvery = static_cast<int>(parsed(value, "--print-every"));
        else if (arg == "--bound-mib")
            options.boundMiB = parsed(value, "--bound-mib");
        else if (arg == "--bound-percent")
            options.boundPercent = parsed(value, "--bound-percent");
        else if (arg == "--pixmap-cache-kib")
            options.pixmapCacheKiB = static_cast<int>(parsed(value, "--pixmap-cache-kib"));
        else {
            std::fprintf(stderr, "soak_prelario: unknown option %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return options;
}

int soak(const Options& options) {
    TfrmPrelarioTorvi* window = frmPrelarioTorvi;
    if (!window) {
        std::fprintf(stderr, "soak_prelario: no main window\n");
        return 2;
    }
    int errorBoxes = 0;
    StandardErrorBox::setPresenter([&errorBoxes](const QString& caption, const QString& text) {
        ++errorBoxes;
        std::fprintf(stderr, "soak_prelario: error box \"%s\": %s\n", qPrintable(caption),
                     qPrintable(text));
    });

    struct Form {
        TBitBtn* button;
        TQuickRep* report;
    };
    const Form forms[] = {{window->BitBtn1, window->qPrescricaoMedica.get()},
                          {window->BitBtn3, window->QuickRep1.get()},
                          {window->BitBtn2, window->QuickRep6.get()}};
    const int jobsBefore = keptDocuments();
    PreviewAnswer answer;
    double first = 0;
    double last = 0;
    int opened = 0;
    int printsAsked = 0;
    QElapsedTimer clock;
    clock.start();
    std::printf("round  live MiB  seconds\n");
    for (int round = 1; round <= options.rounds; ++round) {
        const bool print = options.printEvery > 0 && (round - 1) % options.printEvery == 0;
        for (const Form& form : forms) {
            if (!waitUntilFree(*form.report)) {
                std::fprintf(stderr, "soak_prelario: a report stayed busy\n");
                return 2;
            }
            answer.expect(print);
            form.button->click();  // returns when the modal preview has closed
            ++opened;
            if (print) ++printsAsked;
        }
        if (round == 1 || round % 20 == 0 || round == options.rounds) {
            settle();
            last = liveHeapMiB();
            if (round == 1) first = last;
            std::printf("%5d  %8.2f  %7.1f\n", round, last, clock.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    settle();
    last = liveHeapMiB();
    StandardErrorBox::setPresenter({});
    const int jobsAdded = jobsBefore < 0 ? -1 : keptDocuments() - jobsBefore;

    const double bound = std::max(options.boundMiB, first * options.boundPercent / 100.0);
    const double growth = last - first;
    const QString jobs = jobsAdded < 0 ? QStringLiteral("not counted") : QString::number(jobsAdded);
    std::printf(
        "previews opened %d, shown %d, timed out %d; prints asked %d, clicked %d, jobs "
        "kept by the scheduler %s; error boxes %d\n",
        opened, answer.seen(), answer.timeouts(), printsAsked, answer.printsClicked(),
        qPrintable(jobs), errorBoxes);
    std::printf(
        "RESULT live heap after round 1 %.2f MiB, at the end %.2f MiB, growth %+.2f MiB, "
        "bound %.2f MiB: %s\n",
        first, last, growth, bound, growth <= bound ? "within" : "EXCEEDED");
    if (answer.seen() != opened || answer.timeouts() > 0 || answer.printsClicked() != printsAsked ||
        (jobsAdded >= 0 && jobsAdded != printsAsked) || errorBoxes > 0)
        return 2;
    return growth <= bound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const Options options = parseOptions(argc, argv);
    if (options.pixmapCacheKiB >= 0) QPixmapCache::setCacheLimit(options.pixmapCacheKiB);
    int result = 2;
    StartupHooks hooks;
    hooks.messageLoop = [&] { result = soak(options); };
    if (runStartup(hooks) != 0) return 2;
    return result;
}
