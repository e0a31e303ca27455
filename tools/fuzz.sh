#!/usr/bin/env bash
# Builds the libFuzzer targets (one per tests/fuzz/fuzz_*.cpp) and runs each for a bounded time
# on a copy of its seed corpus. Fails when a target is not built, runs no input, crashes, trips
# a sanitizer, or takes longer or more memory for one input than the limits below; the report
# is printed and the input that caused it is left in build/fuzz/findings/<target>/.
#
# Environment:
#   PRELARIO_FUZZ_SECONDS   time per target (default 60)
#   PRELARIO_FUZZ_LOGS      folder for each target's whole log (default build/fuzz/logs)
set -euo pipefail
cd "$(dirname "$0")/.."

# Limits for one input. libFuzzer's defaults (1200 s, 2048 MB, no malloc limit) would let a
# hang or a runaway allocation pass for the whole run.
readonly PER_INPUT_SECONDS=5
readonly RSS_LIMIT_MB=1024
readonly MALLOC_LIMIT_MB=256

seconds=${PRELARIO_FUZZ_SECONDS:-60}
logs=${PRELARIO_FUZZ_LOGS:-build/fuzz/logs}
mkdir -p "$logs"

shopt -s nullglob
sources=(tests/fuzz/fuzz_*.cpp)
shopt -u nullglob
if ((${#sources[@]} == 0)); then
    echo "fuzz: FAILED: no fuzz target sources in tests/fuzz" >&2
    exit 1
fi

cmake --preset fuzz >/dev/null
# Only what this build links is run: a target left over from an earlier build proves nothing.
find build/fuzz/tests/fuzz -maxdepth 1 -type f -name "fuzz_*" -delete 2>/dev/null || true
cmake --build --preset fuzz

# Leak reports from libraries the program does not own, as for the sanitizer test runs.
lsan=${LSAN_OPTIONS:-}
[ -f tests/lsan.supp ] && lsan="suppressions=$PWD/tests/lsan.supp${lsan:+:$lsan}"

# The part of a log that says what went wrong: from libFuzzer's or a sanitizer's first report
# line on, with the path of the input it wrote.
print_report() { # LOG
    local first
    first=$(grep -n -m 1 -E '^==[0-9]+==|runtime error:|^ALARM:|ERROR: libFuzzer|^SUMMARY:' "$1" |
        cut -d: -f1 || true)
    if [[ -n $first ]]; then
        tail -n "+$first" "$1" | head -n 80
    else
        tail -n 30 "$1"
    fi
}

failed=()
for source in "${sources[@]}"; do
    name=$(basename "$source" .cpp)
    target=build/fuzz/tests/fuzz/$name
    log=$logs/$name.log
    if [[ ! -x $target ]]; then
        echo "fuzz: FAILED: $name was not built ($target)" >&2
        failed+=("$name (not built)")
        continue
    fi
    seeds=tests/fuzz/corpus/${name#fuzz_}
    seeds=${seeds%_reader}
    work=build/fuzz/corpus/$name
    findings=build/fuzz/findings/$name
    mkdir -p "$work" "$findings"
    [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
    echo "== $name for ${seconds}s (per input: ${PER_INPUT_SECONDS}s, ${RSS_LIMIT_MB} MB," \
        "malloc ${MALLOC_LIMIT_MB} MB); log in $log"
    status=0
    LSAN_OPTIONS=$lsan UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" \
        -timeout="$PER_INPUT_SECONDS" -rss_limit_mb="$RSS_LIMIT_MB" \
        -malloc_limit_mb="$MALLOC_LIMIT_MB" -artifact_prefix="$findings/" -print_final_stats=1 \
        "$work" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -n 1)
    if ((status != 0)); then
        echo "fuzz: FAILED: $name exited with status $status; its report:" >&2
        print_report "$log" >&2
        failed+=("$name")
    elif [[ -z $runs || $runs == 0 ]]; then
        echo "fuzz: FAILED: $name ran no input" >&2
        tail -n 30 "$log" >&2
        failed+=("$name (no input run)")
    else
        echo "$name: $runs inputs, no report"
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzz: FAILED: ${failed[*]} (logs in $logs, inputs in build/fuzz/findings)" >&2
    exit 1
fi
echo "fuzz: ${#sources[@]} targets passed"
