#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on a copy of its seed corpus.
# A crash leaves its input in build/fuzz/findings/<target>/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${PRELARIO_FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# Leak reports from libraries the program does not own, as for the sanitizer test runs.
lsan=${LSAN_OPTIONS:-}
[ -f tests/lsan.supp ] && lsan="suppressions=$PWD/tests/lsan.supp${lsan:+:$lsan}"
status=0
for target in build/fuzz/tests/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    seeds=tests/fuzz/corpus/${name#fuzz_}
    seeds=${seeds%_reader}
    work=build/fuzz/corpus/$name
    findings=build/fuzz/findings/$name
    mkdir -p "$work" "$findings"
    [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
    echo "== $name for ${seconds}s"
    if ! LSAN_OPTIONS=$lsan QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
            -artifact_prefix="$findings/" -print_final_stats=1 "$work" 2>&1 | tail -n 15; then
        echo "$name: FAILED (see $findings)"
        status=1
    fi
done
exit $status
