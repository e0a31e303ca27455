#!/usr/bin/env bash
# Builds the benchmarks and runs them all, then prints the figures that matter:
#   1. page generation (bench_generation, Google Benchmark): composition at 96 per inch, the same
#      primitives recorded alone, 600 dpi rasters, the preview's replay, saving and loading pages
#   1b. saved pages at the edge of their budget (bench_savedpages): load, redraw at the worst
#      zoom and peak memory against their bounds, on the page views of 1024 x 768 and 1920 x 1080
#   2. from outside the program, on an X server of its own with a window manager and a session
#      bus (bench/outside.sh): start-up to the main window viewable and drawn, against a bare Qt
#      window; the same bare window with the busy cursor, group boxes and icon of the stored
#      description, against the bare window and against the program; a click on each form's
#      button to its preview drawn, against a bare preview, with and without a printing system
#   3. a print's hand-off against a bare one-page QPrinter job of the same page size and fonts
#      to the same queue, through a private CUPS scheduler whose raw queue is the default
#   4. the soak (bench/soak.sh): previews and prints over and over, live heap first and last;
#      then once more with Qt's pixmap cache off, which tells that cache's share
#
#   bench/run.sh
#
# Builds into build/bench (Release, benchmarks on, tests off). The private scheduler
# (tools/cups-test-scheduler.sh) needs root; without it steps 3 and 4 are skipped and step 2
# runs against whatever printing system CUPS_SERVER names. The system's own CUPS is left alone.
# Speed goals are reported, never enforced: the exit status is non-zero only when a step failed
# or the soak's memory bound was exceeded.
#
# Environment: PRELARIO_BENCH_RUNS (launches of each program per print comparison, default 40),
# PRELARIO_BENCH_OUTSIDE_RUNS (launches of each program per outside comparison, default 24),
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

# The ratio and the medians of a launch_outside RESULT line: WHAT is e.g. "start-up viewable".
outside_ratio_of() { grep -m1 "^RESULT $2 ratio" "$1" | sed -n 's/.* ratio [^ ]* \([0-9.]*\) .*/\1/p' || true; }
outside_medians_of() { grep -m1 "^RESULT $2 ratio" "$1" | sed -n 's/.*(medians \(.*\))/\1/p' || true; }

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

log "1b. Saved pages at the edge of their budget"
for view in 1024x696 1920x1008; do
    "$BIN/bench_savedpages" --view "$view" | tee "$LOG/savedpages-$view.txt"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || FAILED+=("saved pages $view")
    SUMMARY+=("saved pages, view $view: $(grep -m1 '^RESULT' "$LOG/savedpages-$view.txt" | sed 's/^RESULT //')")
done

if [[ $(id -u) -eq 0 ]]; then
    if "$SCHEDULER" start "$CUPS_DIR"; then
        SCHEDULER_STARTED=1
        eval "$("$SCHEDULER" env "$CUPS_DIR")"
        unset LPDEST PRINTER
        lpadmin -d PrelarioRaw
    else
        FAILED+=("CUPS scheduler")
    fi
fi

log "2. From outside: start-up and click to preview, on a display of its own"
for part in startup parts rest preview preview-noprinter; do
    bash "$ROOT/bench/outside.sh" "$BUILD" "$part" | tee "$LOG/outside-$part.txt"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || FAILED+=("outside $part")
done
r=$(outside_ratio_of "$LOG/outside-startup.txt" "start-up viewable")
SUMMARY+=("start-up, launch to the window viewable: ratio ${r:-?} ($(outside_medians_of "$LOG/outside-startup.txt" "start-up viewable")), goal 1.15 $(target "$r" 1.15)")
r=$(outside_ratio_of "$LOG/outside-startup.txt" "start-up drawn")
SUMMARY+=("start-up, launch to the window drawn: ratio ${r:-?} ($(outside_medians_of "$LOG/outside-startup.txt" "start-up drawn")), goal 1.15 $(target "$r" 1.15)")
for what in viewable drawn; do
    r=$(outside_ratio_of "$LOG/outside-parts.txt" "start-up $what")
    SUMMARY+=("  of it the stored description's busy cursor, group boxes and icon, $what: ratio ${r:-?} ($(outside_medians_of "$LOG/outside-parts.txt" "start-up $what")) over the bare window")
    r=$(outside_ratio_of "$LOG/outside-rest.txt" "start-up $what")
    SUMMARY+=("  and the rest, $what: ratio ${r:-?} ($(outside_medians_of "$LOG/outside-rest.txt" "start-up $what")) over the bare window given them, goal 1.15 $(target "$r" 1.15)")
done
for part in preview preview-noprinter; do
    [[ $part == preview ]] && printing="printing system: ${CUPS_SERVER:-the default}" ||
        printing="no printing system"
    for form in PrescricaoMedica EvolucaoEnfermagem EvolucaoMedica; do
        r=$(outside_ratio_of "$LOG/outside-$part.txt" "$form drawn")
        SUMMARY+=("click to preview drawn, $form ($printing): ratio ${r:-?} ($(outside_medians_of "$LOG/outside-$part.txt" "$form drawn")), goal 1.15 $(target "$r" 1.15); viewable $(outside_medians_of "$LOG/outside-$part.txt" "$form viewable")")
    done
done

if [[ -z $SCHEDULER_STARTED ]]; then
    echo "run: no private CUPS scheduler (not root, or it did not start): no print comparison and no soak" >&2
    SUMMARY+=("print hand-off and soak: skipped (no private scheduler)")
else
    log "3. A print's hand-off (private scheduler, raw queue as default)"
    # The scheduler runs each job after its hand-off; a pause lets it finish before the next.
    "$BIN/launch_compare" --runs "$RUNS" --gap-ms 300 --span print-start:handed-off --quiet \
        -- bare "$BIN/print_bare" -- prelario "$BIN/print_prelario" | tee "$LOG/print.txt"
    [[ ${PIPESTATUS[0]} -eq 0 ]] || FAILED+=("print hand-off")
    r=$(ratio_of "$LOG/print.txt")
    SUMMARY+=("print hand-off (print command to job with CUPS), bare job of the same page and fonts: ratio ${r:-?} ($(medians_of "$LOG/print.txt")), goal 1.2 $(target "$r" 1.2)")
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
fi

log "Summary (logs in $LOG)"
printf '%s\n' "${SUMMARY[@]}"
if ((${#FAILED[@]} > 0)); then
    printf 'failed: %s\n' "${FAILED[@]}"
    exit 1
fi
exit 0
