#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Time marks for launch_compare: the nanoseconds on the monotonic clock since the runner
// spawned this process (it passes the spawn time in PRELARIO_BENCH_SPAWN_NS), one line on
// standard output per mark. Without that variable nothing is written.
inline void reportMark(const char* name) {
    const char* spawn = std::getenv("PRELARIO_BENCH_SPAWN_NS");
    if (!spawn || !*spawn) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    std::printf("bench-mark %s %lld\n", name, nowNs - std::atoll(spawn));
    std::fflush(stdout);
}
