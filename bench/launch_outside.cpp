// Times two programs from outside, on an X server with a window manager, as a user meets them:
// from the launch, or from a click, to a window being viewable on the server, and to its
// pixels being those it shows once settled.
//
//   launch_outside startup [options] -- NAME_A PROGRAM_A [ARGS...] -- NAME_B PROGRAM_B [ARGS...]
//   launch_outside preview [options] -- NAME_A PROGRAM_A [ARGS...] -- NAME_B PROGRAM_B [ARGS...]
//
// startup: from the spawn to the window captioned --caption being viewable ("viewable"), and to
//   its pixel column through --column X being what the settled window shows ("drawn").
// preview: the start-up as above, then for each --button in turn a click on it, timed from the
//   click to a window captioned --preview-caption being viewable and to its middle pixel column
//   (the tenth to the ninth tenth of its height) being what the settled preview shows; then
//   that window is closed through its close request, as its window manager's close box does.
// Each launch ends with the main window's close request; the program must then exit with
// status 0. Its peak resident memory comes from wait4().
//
// Options:
//   --runs N              timed launches of each program (default 12)
//   --warmup N            untimed launches of each first (default 2); they also learn the
//                         settled pixels, which must agree between them
//   --caption TEXT        the main window's caption
//   --preview-caption T   the preview's caption (default "Print Preview")
//   --column X            the main window's pixel column (default its middle)
//   --button NAME:X,Y     a button to click, in the main window's client coordinates
//                         (repeatable, clicked in the order given)
//   --settle-ms N         how long a window stands in a warm-up before its pixels are learnt
//                         (default 1000)
//   --gap-ms N            pause before each launch and after each preview (default 250)
//   --timeout S           give up on a window after S seconds (default 20)
//   --quiet               the programs' standard output and error go to /dev/null
//
// Launches alternate A B B A, so that a drift of the machine falls on both alike. Needs
// DISPLAY, with a window manager (waited for up to 10 s) and the XTEST extension.
// Exit status: 0, 1 when a launch failed, 2 on bad usage or no usable X server.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandPair.h"
#include "Quantiles.h"
#include "XDisplayWatch.h"

extern char** environ;

namespace {

using Clock = XDisplayWatch::Clock;
using std::chrono::milliseconds;

struct Button {
    std::string name;
    int x = 0;
    int y = 0;
};

struct Options {
    bool preview = false;
    int runs = 12;
    int warmup = 2;
    std::string caption;
    std::string previewCaption = "Print Preview";
    std::optional<int> column;
    std::vector<Button> buttons;
    int settleMs = 1000;
    int gapMs = 250;
    double timeoutSeconds = 20;
    bool quiet = false;
};

// Where a window's settled pixels were read, and what they were.
struct SettledColumn {
    int x = 0;
    int top = 0;
    std::vector<std::uint8_t> pixels;
};

struct Series {
    std::vector<double> viewableMs;
    std::vector<double> drawnMs;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::optional<SettledColumn> mainSettled;
    std::map<std::string, SettledColumn> previewSettled;
    Series startup;
    std::map<std::string, Series> previews;
    std::vector<double> peakMiB;
    int failures = 0;
};

struct LaunchResult {
    std::optional<std::string> failure;
    double viewableMs = 0;
    double drawnMs = 0;
    std::map<std::string, std::pair<double, double>> previewMs;  // viewable, drawn
    double peakMiB = 0;
};

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "launch_outside: %s\n", why.c_str());
    std::fprintf(stderr,
                 "usage: launch_outside startup|preview [--runs N] [--warmup N] --caption TEXT\n"
                 "         [--preview-caption TEXT] [--column X] [--button NAME:X,Y]...\n"
                 "         [--settle-ms N] [--gap-ms N] [--timeout S] [--quiet]\n"
                 "         -- NAME_A PROGRAM_A [ARGS...] -- NAME_B PROGRAM_B [ARGS...]\n");
    std::exit(2);
}

class Child {
public:
    Child(const std::vector<std::string>& argv, bool quiet) {
        std::vector<std::string> args = argv;
        std::vector<char*> pointers;
        for (std::string& a : args) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        spawnError_ =
            posix_spawnp(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawnError_ != 0) pid_ = 0;
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::optional<std::string> spawnFailure() const {
        if (spawnError_ == 0) return std::nullopt;
        return std::string("spawn: ") + std::strerror(spawnError_);
    }

    // Waits for the exit; killed at the deadline. The failure, if any, and the peak memory.
    std::optional<std::string> wait(Clock::time_point deadline, double& peakMiB) {
        int status = 0;
        rusage usage{};
        for (;;) {
            const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) return std::string("wait: ") + std::strerror(errno);
            if (Clock::now() >= deadline) {
                const std::string state = describe();
                kill(pid_, SIGKILL);
                wait4(pid_, &status, 0, &usage);
                pid_ = 0;
                return "did not exit after its close request; " + state;
            }
            pause(1);
        }
        pid_ = 0;
        peakMiB = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
        if (!WIFEXITED(status))
            return "killed by signal " + std::to_string(WTERMSIG(status));
        if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
        return std::nullopt;
    }

    // What a program that keeps the bench waiting is doing: each thread's name, state and the
    // kernel function it waits in.
    std::string describe() const {
        std::string out = "its threads:";
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec_)) {
            const std::string comm = firstLine(task.path() / "comm");
            const std::string stat = firstLine(task.path() / "stat");
            const auto close = stat.rfind(')');
            const char state = close != std::string::npos && close + 2 < stat.size()
                                   ? stat[close + 2]
                                   : '?';
            out += " " + comm + " (" + state + ", " + firstLine(task.path() / "wchan") + ")";
        }
        return out;
    }

private:
    static std::string firstLine(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line;
    }

    pid_t pid_ = 0;
    int spawnError_ = 0;
    mutable std::error_code ec_;
};

int darkPixels(const std::vector<std::uint8_t>& pixels) {
    int dark = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) < 96) ++dark;
    return dark;
}

class Runner {
public:
    Runner(XDisplayWatch& x, const Options& options) : x_(x), options_(options) {}

    LaunchResult launch(Program& program, bool warm) {
        LaunchResult result;
        pause(options_.gapMs);
        // The pointer rests where no window of the launch will be.
        x_.movePointer(x_.screenWidth() - 1, x_.screenHeight() - 1);
        x_.drainEvents();

        const Clock::time_point spawned = Clock::now();
        Child child(program.argv, options_.quiet);
        if (auto failure = child.spawnFailure()) return fail(result, *failure);
        child_ = &child;

        const auto window = x_.waitViewable(options_.caption, deadline());
        if (!window)
            return fail(result, "no viewable window captioned '" + options_.caption + "'" + stuck());
        result.viewableMs = msBetween(spawned, Clock::now());
        const auto place = x_.placement(*window);
        if (!place) return fail(result, "the main window went away");
        const int x = options_.column.value_or(place->width / 2);
        const auto drawn = settled(*window, x, 0, place->height, program.mainSettled, warm,
                                   "the main window");
        if (!drawn) return fail(result, failure_);
        result.drawnMs = msBetween(spawned, *drawn);

        if (options_.preview)
            for (const Button& button : options_.buttons) {
                if (!previewOnce(program, *window, button, warm, result)) return result;
            }

        x_.requestClose(*window);
        if (auto failure = child.wait(deadline(), result.peakMiB)) return fail(result, *failure);
        if (!x_.waitGone(*window, deadline()))
            return fail(result, "the main window stayed after the exit");
        return result;
    }

private:
    // For a failure that waited in vain: what the program and the display show meanwhile.
    std::string stuck() const {
        std::string out = "; " + child_->describe() + "; viewable windows:";
        for (const std::string& caption : x_.viewableCaptions()) out += " '" + caption + "'";
        return out;
    }

    Clock::time_point deadline() const {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(options_.timeoutSeconds));
    }

    static LaunchResult& fail(LaunchResult& result, std::string why) {
        result.failure = std::move(why);
        return result;
    }

    // In a warm-up: lets the window settle and learns its column, or checks it against the one
    // learnt before. Timed: the moment the column first shows the settled pixels.
    std::optional<Clock::time_point> settled(xcb_window_t window, int x, int top, int rows,
                                             std::optional<SettledColumn>& known, bool warm,
                                             const std::string& what) {
        if (!warm) {
            if (!known) {
                failure_ = what + ": nothing learnt in a warm-up";
                return std::nullopt;
            }
            const auto at = x_.waitColumn(window, known->x, known->top, known->pixels, deadline());
            if (!at) failure_ = what + " never showed its settled pixels";
            return at;
        }
        pause(options_.settleMs);
        SettledColumn now{x, top, x_.column(window, x, top, rows)};
        if (now.pixels.empty()) {
            failure_ = what + ": its pixels could not be read";
            return std::nullopt;
        }
        if (darkPixels(now.pixels) == 0) {
            failure_ = what + " shows no ink in its column";
            return std::nullopt;
        }
        if (known && (known->x != now.x || known->top != now.top || known->pixels != now.pixels)) {
            failure_ = what + " settled on other pixels than in the warm-up before";
            return std::nullopt;
        }
        known = std::move(now);
        return Clock::now();
    }

    bool previewOnce(Program& program, xcb_window_t main, const Button& button, bool warm,
                     LaunchResult& result) {
        const auto place = x_.placement(main);
        if (!place) return fail(result, "the main window went away"), false;
        x_.movePointer(place->rootX + button.x, place->rootY + button.y);
        pause(100);  // the button shows the pointer over it before it is pressed
        x_.drainEvents();

        const Clock::time_point clicked = Clock::now();
        x_.click();
        const auto preview = x_.waitViewable(options_.previewCaption, deadline());
        if (!preview)
            return fail(result, button.name + ": no viewable window captioned '" +
                                    options_.previewCaption + "'" + stuck()),
                   false;
        const double viewableMs = msBetween(clicked, Clock::now());
        const auto previewPlace = x_.placement(*preview);
        if (!previewPlace) return fail(result, button.name + ": the preview went away"), false;
        const int top = previewPlace->height / 10;
        std::optional<SettledColumn> known;
        if (const auto it = program.previewSettled.find(button.name);
            it != program.previewSettled.end())
            known = it->second;
        const auto drawn = settled(*preview, previewPlace->width / 2, top,
                                   previewPlace->height * 8 / 10, known, warm,
                                   button.name + "'s preview");
        if (!drawn) return fail(result, failure_), false;
        program.previewSettled[button.name] = *known;
        result.previewMs[button.name] = {viewableMs, msBetween(clicked, *drawn)};

        x_.requestClose(*preview);
        if (!x_.waitGone(*preview, deadline()))
            return fail(result, button.name + ": the preview did not close" + stuck()), false;
        pause(options_.gapMs);
        return true;
    }

    XDisplayWatch& x_;
    const Options& options_;
    const Child* child_ = nullptr;  // the launch under way
    std::string failure_;
};

void record(Program& program, const LaunchResult& result) {
    if (result.failure) {
        ++program.failures;
        std::fprintf(stderr, "launch_outside: %s failed: %s\n", program.name.c_str(),
                     result.failure->c_str());
        return;
    }
    program.startup.viewableMs.push_back(result.viewableMs);
    program.startup.drawnMs.push_back(result.drawnMs);
    program.peakMiB.push_back(result.peakMiB);
    for (const auto& [name, ms] : result.previewMs) {
        program.previews[name].viewableMs.push_back(ms.first);
        program.previews[name].drawnMs.push_back(ms.second);
    }
}

void printRow(const std::string& label, const std::string& name, const Series& s) {
    std::printf("%-20s %-10s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", label.c_str(), name.c_str(),
                median(s.viewableMs), quantile(s.viewableMs, 0), quantile(s.viewableMs, 0.9),
                median(s.drawnMs), quantile(s.drawnMs, 0), quantile(s.drawnMs, 0.9));
}

void printRatio(const char* what, const Program& a, const Program& b, const std::vector<double>& va,
                const std::vector<double>& vb) {
    std::printf("RESULT %s ratio %s/%s %.3f (medians %.2f ms / %.2f ms)\n", what, b.name.c_str(),
                a.name.c_str(), median(vb) / median(va), median(vb), median(va));
}

int parseInt(const std::string& text, const std::string& option) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 1000000)
        usage("bad value for " + option);
    return static_cast<int>(value);
}

Button parseButton(const std::string& text) {
    const auto colon = text.find(':');
    const auto comma = text.find(',', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || colon == 0 || comma == std::string::npos)
        usage("--button takes NAME:X,Y");
    return Button{text.substr(0, colon), parseInt(text.substr(colon + 1, comma - colon - 1), "--button"),
                  parseInt(text.substr(comma + 1), "--button")};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage("a mode is needed: startup or preview");
    Options options;
    const std::string mode = argv[1];
    if (mode == "preview")
        options.preview = true;
    else if (mode != "startup")
        usage("unknown mode " + mode);

    int i = 2;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--") break;
        if (arg == "--runs")
            options.runs = parseInt(value(), arg);
        else if (arg == "--warmup")
            options.warmup = parseInt(value(), arg);
        else if (arg == "--caption")
            options.caption = value();
        else if (arg == "--preview-caption")
            options.previewCaption = value();
        else if (arg == "--column")
            options.column = parseInt(value(), arg);
        else if (arg == "--button")
            options.buttons.push_back(parseButton(value()));
        else if (arg == "--settle-ms")
            options.settleMs = parseInt(value(), arg);
        else if (arg == "--gap-ms")
            options.gapMs = parseInt(value(), arg);
        else if (arg == "--timeout")
            options.timeoutSeconds = parseInt(value(), arg);
        else if (arg == "--quiet")
            options.quiet = true;
        else
            usage("unknown option " + arg);
    }
    std::vector<Program> programs = commandPair<Program>(argc, argv, i);
    if (programs.empty()) usage("two programs are needed, each as -- NAME PROGRAM [ARGS...]");
    if (options.caption.empty()) usage("--caption is needed");
    if (options.runs < 1 || options.warmup < 1) usage("--runs and --warmup must be at least 1");
    if (options.preview && options.buttons.empty()) usage("preview needs at least one --button");

    std::string error;
    const auto x = XDisplayWatch::connect(&error);
    if (!x) {
        std::fprintf(stderr, "launch_outside: %s\n", error.c_str());
        return 2;
    }
    if (!x->waitForWindowManager(Clock::now() + std::chrono::seconds(10))) {
        std::fprintf(stderr, "launch_outside: no window manager on the display\n");
        return 2;
    }

    Runner runner(*x, options);
    for (int w = 0; w < options.warmup; ++w)
        for (Program& p : programs) {
            const LaunchResult result = runner.launch(p, true);
            if (result.failure) {
                std::fprintf(stderr, "launch_outside: warm-up of %s failed: %s\n",
                             p.name.c_str(), result.failure->c_str());
                return 1;
            }
        }
    for (int r = 0; r < options.runs; ++r) {
        const bool swap = (r % 2) == 1;  // A B, then B A
        Program& first = programs[swap ? 1 : 0];
        Program& second = programs[swap ? 0 : 1];
        record(first, runner.launch(first, false));
        record(second, runner.launch(second, false));
    }

    const Program& a = programs[0];
    const Program& b = programs[1];
    std::printf("%d launches each after %d warm-up, interleaved A B B A; times in ms\n",
                options.runs, options.warmup);
    std::printf("%-20s %-10s %9s %9s %9s %9s %9s %9s\n", "", "program", "viewable", "min", "p90",
                "drawn", "min", "p90");
    for (const Program* p : {&a, &b}) printRow("start-up", p->name, p->startup);
    for (const Button& button : options.buttons)
        for (const Program* p : {&a, &b}) {
            const auto it = p->previews.find(button.name);
            if (it != p->previews.end()) printRow(button.name, p->name, it->second);
        }
    for (const Program* p : {&a, &b})
        std::printf("peak resident memory of %s: %.1f MiB (median)\n", p->name.c_str(),
                    median(p->peakMiB));

    if (a.failures > 0 || b.failures > 0 || a.startup.viewableMs.empty() ||
        b.startup.viewableMs.empty()) {
        std::printf("RESULT failed (%d and %d launches failed)\n", a.failures, b.failures);
        return 1;
    }
    printRatio("start-up viewable", a, b, a.startup.viewableMs, b.startup.viewableMs);
    printRatio("start-up drawn", a, b, a.startup.drawnMs, b.startup.drawnMs);
    for (const Button& button : options.buttons) {
        const Series& sa = a.previews.at(button.name);
        const Series& sb = b.previews.at(button.name);
        printRatio((button.name + " viewable").c_str(), a, b, sa.viewableMs, sb.viewableMs);
        printRatio((button.name + " drawn").c_str(), a, b, sa.drawnMs, sb.drawnMs);
    }
    std::printf("RESULT peak memory %s %.1f MiB, %s %.1f MiB\n", b.name.c_str(),
                median(b.peakMiB), a.name.c_str(), median(a.peakMiB));
    return 0;
}
