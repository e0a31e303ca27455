// Times two programs launched again and again, interleaved, and prints the ratio of their
// median times: the second program's over the first's.
//
//   launch_compare [options] -- NAME_A PROGRAM_A [ARGS...] -- NAME_B PROGRAM_B [ARGS...]
//
//   --runs N          timed launches of each program (default 30)
//   --warmup N        untimed launches of each first (default 3)
//   --span FROM:TO    what is timed, default spawn:exit. FROM and TO are "spawn", "exit" or
//                     the name of a mark the program writes ("bench-mark NAME NS" on standard
//                     output, NS counted from the spawn; see BenchMark.h)
//   --timeout S       a launch still running after S seconds is killed and counts as failed
//                     (default 60)
//   --max-ratio R     exit with status 3 when the ratio of the medians is above R
//   --gap-ms N        pause N ms before each launch, so that work a launch left behind (a
//                     print job the scheduler is still running) does not fall on the next
//   --quiet           the programs' standard error goes to /dev/null
//
// Each launch gets PRELARIO_BENCH_SPAWN_NS, the monotonic clock's reading just before it was
// spawned. Launches alternate A B B A, so that a drift of the machine falls on both alike.
// Exit status: 0, 1 when a launch failed, 2 on bad usage, 3 when --max-ratio was exceeded.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CommandPair.h"
#include "Quantiles.h"

// One child process is run at a time, and what it did is reduced to offsets in milliseconds from
// its own spawn. main parses the options, takes two Programs from commandPair, runs the warm-up
// launches and then the timed ones. launchOnce spawns a child, gathers its standard output until
// that closes or the deadline passes, reaps it and returns a Launch. record turns the Launch into
// samples held by its Program, or into a failure count. The medians are taken after the last
// launch, and one failed timed launch makes the whole result a failure.
extern char** environ;

namespace {

constexpr const char* kSpawnVariable = "PRELARIO_BENCH_SPAWN_NS";

struct Options {
    int runs = 30;
    int warmup = 3;
    std::string from = "spawn";
    std::string to = "exit";
    double timeoutSeconds = 60;
    std::optional<double> maxRatio;
    bool quiet = false;
    int gapMs = 0;
};

// Holds the command and the samples of all its timed launches. record appends to spanMs, exitMs
// and peakMiB together, so the three stay equally long; a list in marksMs can be shorter if some
// launch did not write that mark.
struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> spanMs;
    std::vector<double> exitMs;
    std::vector<double> peakMiB;
    std::map<std::string, std::vector<double>> marksMs;
    int failures = 0;
};

// Starts out as not ok, so each early return of launchOnce has only to fill in failure.
struct Launch {
    bool ok = false;
    double exitMs = 0;
    double peakMiB = 0;
    std::map<std::string, double> marksMs;
    std::string failure;
};

// CLOCK_MONOTONIC is one clock for the whole system and is not moved by changes to the wall time,
// so a child can subtract the spawn reading it was given from its own.
long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "launch_compare: %s\n", why);
    std::fprintf(stderr,
                 "usage: launch_compare [--runs N] [--warmup N] [--span FROM:TO] [--timeout S]\n"
                 "                      [--max-ratio R] [--gap-ms N] [--quiet]\n"
                 "                      -- NAME_A PROGRAM_A [ARGS...] -- NAME_B PROGRAM_B "
                 "[ARGS...]\n");
    std::exit(2);
}

// Leaves out a value inherited from an outer launch, so that the child finds the variable once,
// with its own spawn time.
std::vector<std::string> environmentWith(long long spawnNs) {
    std::vector<std::string> env;
    const std::string prefix = std::string(kSpawnVariable) + "=";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    env.push_back(prefix + std::to_string(spawnNs));
    return env;
}

// The result points into the given strings and ends with the null that the spawn call needs. The
// strings must therefore outlive it and stay unchanged, which is why launchOnce keeps both vectors
// as locals.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Takes lines such as "bench-mark ready 12500000", stored as 12.5 ms under "ready". Lines that do
// not begin with these three words are skipped as ordinary output, and a name written twice keeps
// its last value.
void parseMarks(const std::string& output, Launch& launch) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string tag, name;
        long long ns = 0;
        if (words >> tag >> name >> ns && tag == "bench-mark") launch.marksMs[name] = ns / 1e6;
    }
}

// Runs the program once and waits for it. Output is read while the child runs, since a child that
// filled the pipe would otherwise block and its time would be wrong. program.argv must not be
// empty.
Launch launchOnce(const Program& program, const Options& options) {
    Launch launch;
    if (options.gapMs > 0) {
        // Split because tv_nsec has to stay below one second: 2500 ms becomes 2 s and 500000000
        // ns.
        const timespec gap{options.gapMs / 1000, (options.gapMs % 1000) * 1000000L};
        nanosleep(&gap, nullptr);
    }
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes as
    // its standard output does not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
        launch.failure = std::string("pipe: ") + std::strerror(errno);
        return launch;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (options.quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> args = program.argv;
    std::vector<char*> argv = pointers(args);

    // Read before the environment is built because the value goes into it, so that copying counts
    // towards the times. The arguments are prepared earlier and do not.
    const long long spawnNs = monotonicNs();
    std::vector<std::string> env = environmentWith(spawnNs);
    std::vector<char*> envp = pointers(env);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, or read would never report end of file and every
    // launch would last until the timeout.
    close(out[1]);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0) {
        close(out[0]);
        launch.failure = std::string("spawn: ") + std::strerror(spawned);
        return launch;
    }

    std::string output;
    const long long deadline = spawnNs + static_cast<long long>(options.timeoutSeconds * 1e9);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const long long left = deadline - monotonicNs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        // Waits at most a second at a time: with 60 s left the wait is 1000 ms, with 0.4 s left
        // 400 ms. The cap also keeps the value within int.
        const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left / 1000000, 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file: no process holds the write end any more.
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    // The child has not been reaped yet, so the pid is still its own. Killing comes before the
    // wait, which could otherwise last as long as the child.
    if (timedOut) kill(pid, SIGKILL);

    int status = 0;
    rusage usage{};
    // wait4 gives the resource use of this child alone; getrusage for children would give the
    // largest peak of all launches so far.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    launch.exitMs = (monotonicNs() - spawnNs) / 1e6;
    launch.peakMiB = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    parseMarks(output, launch);

    // Tested first, since a child killed at the deadline would otherwise be reported as killed by
    // a signal.
    if (timedOut) {
        launch.failure = "timed out";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        launch.failure = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                           : "killed by signal " + std::to_string(WTERMSIG(status));
    } else {
        launch.ok = true;
    }
    return launch;
}

// Turns one end of the span into milliseconds since the spawn. "spawn" and "exit" are matched
// before the marks, so a mark of either name cannot be chosen; an unknown name gives nullopt.
std::optional<double> pointOf(const std::string& name, const Launch& launch) {
    if (name == "spawn") return 0.0;
    if (name == "exit") return launch.exitMs;
    const auto it = launch.marksMs.find(name);
    if (it == launch.marksMs.end()) return std::nullopt;
    return it->second;
}

void record(Program& program, const Launch& launch, const Options& options) {
    if (!launch.ok) {
        ++program.failures;
        std::fprintf(stderr, "launch_compare: %s failed: %s\n", program.name.c_str(),
                     launch.failure.c_str());
        return;
    }
    const auto from = pointOf(options.from, launch);
    const auto to = pointOf(options.to, launch);
    // A launch that exited well still fails if an end of the span is absent, and then adds no
    // sample at all. If both are absent, FROM is the one named.
    if (!from || !to) {
        ++program.failures;
        std::fprintf(stderr, "launch_compare: %s wrote no mark %s\n", program.name.c_str(),
                     (!from ? options.from : options.to).c_str());
        return;
    }
    // With FROM a mark at 120 ms and TO the exit at 450 ms, the sample is 330 ms.
    program.spanMs.push_back(*to - *from);
    program.exitMs.push_back(launch.exitMs);
    program.peakMiB.push_back(launch.peakMiB);
    for (const auto& [name, ms] : launch.marksMs) program.marksMs[name].push_back(ms);
}

void printRow(const Program& p) {
    std::printf("%-18s %9.2f %9.2f %9.2f %9.2f %9.2f %11.2f %9.1f\n", p.name.c_str(),
                median(p.spanMs), mean(p.spanMs), quantile(p.spanMs, 0), quantile(p.spanMs, 0.9),
                quantile(p.spanMs, 1), median(p.exitMs), median(p.peakMiB));
}

double parseNumber(const char* text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Written as a negation so that NaN is refused along with negative numbers; trailing text such
    // as "5s" is refused too.
    if (!end || *end != '\0' || !(value >= 0))
        usage((std::string("bad value for ") + option).c_str());
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i onto the value, so call it once per option; the loop's own increment then moves
        // past it.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage(("missing value for " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--") break;
        if (arg == "--runs") {
            options.runs = static_cast<int>(parseNumber(value(), "--runs"));
        } else if (arg == "--warmup") {
            options.warmup = static_cast<int>(parseNumber(value(), "--warmup"));
        } else if (arg == "--span") {
            const std::string span = value();
            const auto colon = span.find(':');
            if (colon == std::string::npos) usage("--span takes FROM:TO");
            options.from = span.substr(0, colon);
            options.to = span.substr(colon + 1);
        } else if (arg == "--timeout") {
            options.timeoutSeconds = parseNumber(value(), "--timeout");
        } else if (arg == "--max-ratio") {
            options.maxRatio = parseNumber(value(), "--max-ratio");
        } else if (arg == "--gap-ms") {
            options.gapMs = static_cast<int>(parseNumber(value(), "--gap-ms"));
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            usage(("unknown option " + arg).c_str());
        }
    }
    // i stands on the first "--" here. The code below indexes programs 0 and 1, in command-line
    // order.
    std::vector<Program> programs = commandPair<Program>(argc, argv, i);
    if (programs.empty()) usage("two programs are needed, each as -- NAME PROGRAM [ARGS...]");
    // Counts are cut to whole numbers, so --runs 0.5 becomes 0 and is refused here.
    if (options.runs < 1) usage("--runs must be at least 1");

    Options warm = options;
    // These launches leave no samples, and the first that fails ends the program. Missing marks
    // are not noticed until the timed runs.
    for (int w = 0; w < options.warmup; ++w)
        for (Program& p : programs) {
            const Launch launch = launchOnce(p, warm);
            if (!launch.ok) {
                std::fprintf(stderr, "launch_compare: warm-up of %s failed: %s\n", p.name.c_str(),
                             launch.failure.c_str());
                return 1;
            }
        }
    for (int r = 0; r < options.runs; ++r) {
        // A B, then B A.
        const bool swap = (r % 2) == 1;
        // Over two rounds A takes places 0 and 3 and B places 1 and 2, which add up alike, so a
        // steady drift cancels out. An odd number of runs leaves one A B pair unmatched.
        Program& first = programs[swap ? 1 : 0];
        Program& second = programs[swap ? 0 : 1];
        record(first, launchOnce(first, options), options);
        record(second, launchOnce(second, options), options);
    }

    std::printf("%d runs each after %d warm-up, interleaved; span %s:%s; times in ms\n",
                options.runs, options.warmup, options.from.c_str(), options.to.c_str());
    std::printf("%-18s %9s %9s %9s %9s %9s %11s %9s\n", "program", "median", "mean", "min", "p90",
                "max", "exit(med)", "peak MiB");
    for (const Program& p : programs) printRow(p);
    for (const Program& p : programs)
        for (const auto& [name, values] : p.marksMs)
            std::printf("  %s: mark %s at %.2f ms (median)\n", p.name.c_str(), name.c_str(),
                        median(values));

    // Checked before the ratio, so a failed launch gives status 1 even where the bound would also
    // be exceeded.
    const bool failed = programs[0].failures > 0 || programs[1].failures > 0 ||
                        programs[0].spanMs.empty() || programs[1].spanMs.empty();
    if (failed) {
        std::printf("RESULT failed (%d and %d launches failed)\n", programs[0].failures,
                    programs[1].failures);
        return 1;
    }
    // Medians of 60 ms for the first and 90 ms for the second give 1.5: above 1 the second program
    // is slower.
    const double ratio = median(programs[1].spanMs) / median(programs[0].spanMs);
    std::printf("RESULT ratio %s/%s %.3f (medians %.2f ms / %.2f ms)\n", programs[1].name.c_str(),
                programs[0].name.c_str(), ratio, median(programs[1].spanMs),
                median(programs[0].spanMs));
    // A ratio equal to the bound passes.
    if (options.maxRatio && ratio > *options.maxRatio) {
        std::printf("RESULT above the bound %.3f\n", *options.maxRatio);
        return 3;
    }
    return 0;
}
