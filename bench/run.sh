#!/usr/bin/env bash
# Builds the benchmarks and runs them all, then prints the figures that matter:
#   1. page generation (bench_generation, Google Benchmark): composition at 96 per inch, the same
#      primitives recorded alone, 600 dpi rasters, the preview's replay, saving and loading pages
#   2. start-up to the first painted main window against a bare Qt window with the same widgets,
#      on the offscreen platform and, where xvfb-run exists, under Xvfb
#   3. a print's hand-off against a bare one-page QPrinter job to the same queue, through a
#      private CUPS scheduler whose raw queue is the default
#   4. the soak (bench/soak.sh): previews and prints over and over, live heap first and last;
#      then once more with Qt's pixmap cache off, which tells that cache's share
#
#   bench/run.sh
#
# Builds into build/bench (Release, benchmarks on, tests off). Steps 3 and 4 need root for the
# private scheduler (tools/cups-test-scheduler.sh) and are skipped without it; the system's own
# CUPS is left alone. Speed targets are reported, never enforced: the exit status is non-zero
# only when a step failed or the soak's memory bound was exceeded.
#
# Environment: PRELARIO_BENCH_RUNS (launches of each program per comparison, default 40),
# PRELARIO_BENCH_SKIP_SOAK (set to skip step 4), PRELARIO_BENCH_FILTER (a
# --benchmark_filter for step 1).
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build/bench
BIN=$BUILD/bench
RUNS=${PRELARIO_BENCH_RUNS:-40}
SCHEDULER=$ROOT/tools/cups-test-scheduler.sh
CUPS_DIR=$BUILD/cups
LOG=$BUILD/bench-logs
SCHEDULER_STARTED=""
FAILED=()
SUMMARY=()

log() { printf '\n==> %s\n' "$*"; }

cleanup() {
    if [[ -n $SCHEDULER_STARTED ]]; then
        "$SCHEDULER" stop "$CUPS_DIR" || echo "run: could not stop the scheduler in $CUPS_DIR" >&2
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The ratio line of a launch_compare log, or "failed".
ratio_of() { grep -m1 '^RESULT ratio' "$1" | awk '{print $4}' || true; }
medians_of() { grep -m1 '^RESULT ratio' "$1" | sed -n 's/.*(medians \(.*\))/\1/p' || true; }

target() {  # RATIO BOUND -> "met" / "MISSED"
    awk -v r="$1" -v b="$2" 'BEGIN { if (r == "" ) print "failed"; else if (r <= b) print "met"; else print "MISSED" }'
}

log "Building (Release) in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRELARIO_BUILD_BENCH=ON \
    -DPRELARIO_BUILD_TESTS=OFF -DPRELARIO_WARNINGS_AS_ERRORS=ON >/dev/null || exit 1
cmake --build "$BUILD" || exit 1
mkdir -p "$LOG"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)}
[[ -d $XDG_RUNTIME_DIR ]] || { mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"; }

log "1. Page generation"
filter=()
[[ -n ${PRELARIO_BENCH_FILTER:-} ]] && filter=(--benchmark_filter="$PRELARIO_BENCH_FILTER")
"$BIN/bench_generation" "${filter[@]}" --benchmark_out="$LOG/generation.json" \
    --benchmark_out_format=json || FAILED+=("generation")

log "2. Start-up to the first painted main window (offscreen)"
"$BIN/launch_compare" --runs "$RUNS" --span spawn:painted --quiet \
    -- bare "$BIN/startup_bare" -- prelario "$BIN/startup_prelario" | tee "$LOG/startup-offscreen.txt"
[[ ${PIPESTATUS[0]} -eq 0 ]] || FAILED+=("start-up offscreen")
r=$(ratio_of "$LOG/startup-offscreen.txt")
SUMMARY+=("start-up, offscreen: ratio ${r:-?} ($(medians_of "$LOG/startup-offscreen.txt")), target 1.15 $(target "$r" 1.15)")

if command -v xvfb-run >/dev/null; then
    log "2b. Start-up under Xvfb"
    xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
        "$BIN/launch_compare" --runs "$RUNS" --span spawn:painted --quiet \
        -- bare "$BIN/startup_bare" -- prelario "$BIN/startup_prelario" | tee "$LOG/startup-xvfb.txt"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || FAILED+=("start-up xvfb")
    r=$(ratio_of "$LOG/startup-xvfb.txt")
    SUMMARY+=("start-up, Xvfb: ratio ${r:-?} ($(medians_of "$LOG/startup-xvfb.txt")), target 1.15 $(target "$r" 1.15)")
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "run: not root: no private CUPS scheduler, so no print comparison and no soak" >&2
    SUMMARY+=("print hand-off and soak: skipped (not root)")
else
    log "3. A print's hand-off (private scheduler, raw queue as default)"
    if "$SCHEDULER" start "$CUPS_DIR"; then
        SCHEDULER_STARTED=1
        eval "$("$SCHEDULER" env "$CUPS_DIR")"
        lpadmin -d PrelarioRaw
        # The scheduler runs each job after its hand-off; a pause lets it finish before the next.
        "$BIN/launch_compare" --runs "$RUNS" --gap-ms 300 --span print-start:handed-off --quiet \
            -- bare "$BIN/print_bare" -- prelario "$BIN/print_prelario" | tee "$LOG/print.txt"
        [[ ${PIPESTATUS[0]} -eq 0 ]] || FAILED+=("print hand-off")
        r=$(ratio_of "$LOG/print.txt")
        SUMMARY+=("print hand-off (print command to job with CUPS): ratio ${r:-?} ($(medians_of "$LOG/print.txt")), target 1.2 $(target "$r" 1.2)")
        "$BIN/launch_compare" --runs "$RUNS" --gap-ms 300 --quiet \
            -- bare "$BIN/print_bare" -- prelario "$BIN/print_prelario" | tee "$LOG/print-process.txt"
        [[ ${PIPESTATUS[0]} -eq 0 ]] || FAILED+=("print whole process")
        r=$(ratio_of "$LOG/print-process.txt")
        SUMMARY+=("print, whole process: ratio ${r:-?} ($(medians_of "$LOG/print-process.txt"))")

        if [[ -z ${PRELARIO_BENCH_SKIP_SOAK:-} ]]; then
            log "4. Soak"
            bash "$ROOT/bench/soak.sh" "$BUILD" | tee "$LOG/soak.txt"
            soak_status=${PIPESTATUS[0]}
            ((soak_status == 0)) || FAILED+=("soak (status $soak_status)")
            SUMMARY+=("soak: $(grep -m1 '^RESULT' "$LOG/soak.txt" | sed 's/^RESULT //')")
            # The same with Qt's pixmap cache off: what is left when that cache cannot grow.
            log "4b. Soak with Qt's pixmap cache off"
            bash "$ROOT/bench/soak.sh" "$BUILD" -- --pixmap-cache-kib 0 | tee "$LOG/soak-no-pixmap-cache.txt"
            soak_status=${PIPESTATUS[0]}
            ((soak_status == 0)) || FAILED+=("soak without pixmap cache (status $soak_status)")
            SUMMARY+=("soak, pixmap cache off: $(grep -m1 '^RESULT' "$LOG/soak-no-pixmap-cache.txt" | sed 's/^RESULT //')")
        fi
    else
        FAILED+=("CUPS scheduler")
    fi
fi

log "Summary (logs in $LOG)"
printf '%s\n' "${SUMMARY[@]}"
if ((${#FAILED[@]} > 0)); then
    printf 'failed: %s\n' "${FAILED[@]}"
    exit 1
fi
exit 0
