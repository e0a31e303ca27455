#!/usr/bin/env bash
# Installs the test dependencies, builds, and runs every test stage:
#   1. the CI build (warnings as errors) and its CTest run
#   2. the end-to-end script, tests/e2e/run.sh
#   3. the AddressSanitizer/UBSan and ThreadSanitizer builds and their CTest runs (presets asan
#      and tsan)
#   4. the fuzz runs, tools/fuzz.sh
# Every CTest stage gets a private CUPS scheduler of its own (tools/cups-test-scheduler.sh), stopped
# again on the way out whatever happens. A failing test stage does not stop the later ones; the
# exit status is non-zero if any stage failed. The last lines printed name every failed stage,
# or say that all passed (and which, if any, were skipped).
#
# Under CI (the CI variable set, and not to "false" or "0") nothing may be left out: a missing
# stage script or preset fails its stage, PRELARIO_SKIP_SANITIZERS is ignored, and the tests
# themselves fail where they would skip for want of the private scheduler.
#
# Needs no terminal and no standard input. Environment:
#   CI                         set by CI (and by .ci/run)
#   PRELARIO_SKIP_SANITIZERS   set to anything to skip stage 3 (not under CI)
#   PRELARIO_KEEP_WORKDIR      set to anything to keep the scratch folder even when all passed
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1

# The private scheduler runs as root and the tests read its spool: run as root, through sudo
# when started by another user.
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null; then
        echo "run-tests: not root; running again through sudo" >&2
        exec sudo --preserve-env=CI,PRELARIO_SKIP_SANITIZERS,PRELARIO_KEEP_WORKDIR,PRELARIO_FUZZ_SECONDS \
            bash "$ROOT/tools/run-tests.sh" "$@"
    fi
    echo "run-tests: must run as root (or with sudo available)" >&2
    exit 1
fi
exec </dev/null

SCHEDULER=$ROOT/tools/cups-test-scheduler.sh

WORK=""
WORK_ANNOUNCED="" # set once the kept scratch folder has been named
CHILD_PID=""          # the command now running (leads its own process group)
RUNNING_SCHEDULERS=() # scheduler folders started and not yet stopped
FAILED_STAGES=()
SKIPPED_STAGES=()

under_ci() { [[ -n ${CI:-} && ${CI} != false && ${CI} != 0 ]]; }

log() { printf '\n==> %s\n' "$*"; }

stop_schedulers() {
    local dir
    for dir in "${RUNNING_SCHEDULERS[@]}"; do
        "$SCHEDULER" stop "$dir" || echo "run-tests: could not stop the scheduler in $dir" >&2
    done
    RUNNING_SCHEDULERS=()
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [[ -n $CHILD_PID ]]; then
        kill -TERM -- "-$CHILD_PID" 2>/dev/null || kill -TERM "$CHILD_PID" 2>/dev/null || true
        wait "$CHILD_PID" 2>/dev/null || true
        CHILD_PID=""
    fi
    stop_schedulers
    if [[ -n $WORK && -d $WORK ]]; then
        if ((status == 0)) && [[ -z ${PRELARIO_KEEP_WORKDIR:-} ]]; then
            rm -rf -- "$WORK"
        elif [[ -z $WORK_ANNOUNCED ]]; then
            echo "run-tests: logs and scheduler folders kept in $WORK" >&2
        fi
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs a command in a process group of its own and waits for it, so that a signal reaches the
# traps above at once (not only when the command ends) and the traps can end the whole group.
run() {
    setsid "$@" &
    CHILD_PID=$!
    local status=0
    wait "$CHILD_PID" || status=$?
    CHILD_PID=""
    return "$status"
}

fail() {
    FAILED_STAGES+=("$1")
    echo "run-tests: stage failed: $1" >&2
}

# A stage that cannot run here: a failure under CI, a skip (named in the result) elsewhere.
missing() { # STAGE WHY
    if under_ci; then
        fail "$1 ($2)"
    else
        SKIPPED_STAGES+=("$1 ($2)")
        log "$1: skipped, $2"
    fi
}

SCHED_DIR=""
start_scheduler() { # NAME; sets SCHED_DIR (not run in a subshell: the traps must see the list)
    SCHED_DIR=$WORK/cups-$1
    RUNNING_SCHEDULERS+=("$SCHED_DIR")
    "$SCHEDULER" start "$SCHED_DIR"
}

# Point libcups at the private scheduler: CUPS_SERVER wins over client.conf; LPDEST and PRINTER
# would otherwise override the scheduler's default queue.
use_scheduler() {
    eval "$("$SCHEDULER" env "$1")"
    unset LPDEST PRINTER
}

preset_exists() { # NAME [configure]: configure, build and test presets of that name (or the
    #                first two only)
    cmake --list-presets=configure 2>/dev/null | grep -q "\"$1\"" &&
        cmake --list-presets=build 2>/dev/null | grep -q "\"$1\"" &&
        { [[ ${2:-} == configure ]] || ctest --list-presets 2>/dev/null | grep -q "\"$1\""; }
}

build_preset() { # NAME
    log "configure ($1)"
    run cmake --preset "$1" || return 1
    log "build ($1)"
    run cmake --build --preset "$1" || return 1
}

# Runs `ctest --preset NAME` against a fresh scheduler; its output goes to WORK/ctest-NAME.log too.
# CTEST_WRAPPER, if set, is a command prefix for ctest (e.g. setarch).
CTEST_WRAPPER=()
ctest_preset() { # NAME [extra ctest arguments]
    local name=$1
    shift
    local status=0
    start_scheduler "$name" || {
        echo "run-tests: could not start a CUPS scheduler for $name" >&2
        stop_schedulers
        return 1
    }
    log "ctest ($name), CUPS scheduler in $SCHED_DIR"
    use_scheduler "$SCHED_DIR"
    # shellcheck disable=SC2016 # expanded by the inner shell
    run env LOG="$WORK/ctest-$name.log" \
        bash -c '"$@" 2>&1 | tee "$LOG"; exit "${PIPESTATUS[0]}"' ctest-stage \
        "${CTEST_WRAPPER[@]}" ctest --preset "$name" "$@" ||
        status=$?
    stop_schedulers
    return "$status"
}

ctest_summary() { # NAME -> CTest's summary line of that run, if there is one
    grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$WORK/ctest-$1.log" 2>/dev/null | tail -n 1
}

# ---- end-to-end script ---------------------------------------------------------------------
# tests/e2e/run.sh is run against the CI build with a private scheduler and CUPS_SERVER /
# PRELARIO_CUPS_DIR exported; PRELARIO_BUILD_DIR names the build folder, PRELARIO_E2E_DIR the
# folder for its screenshots.
e2e_stage() {
    local script=$ROOT/tests/e2e/run.sh
    if [[ ! -f $script ]]; then
        missing "end-to-end" "tests/e2e/run.sh not present"
        return 0
    fi
    local status=0
    start_scheduler e2e || {
        echo "run-tests: could not start a CUPS scheduler for the end-to-end run" >&2
        stop_schedulers
        return 1
    }
    log "end-to-end, CUPS scheduler in $SCHED_DIR"
    use_scheduler "$SCHED_DIR"
    run env PRELARIO_BUILD_DIR="$ROOT/build/ci" PRELARIO_E2E_DIR="$WORK/e2e" bash "$script" ||
        status=$?
    stop_schedulers
    return "$status"
}

# ---- fuzz runs -----------------------------------------------------------------------------
# tools/fuzz.sh builds the fuzz preset and runs the fuzz targets for a bounded time, their whole
# logs in the scratch folder; its exit status is the stage's.
fuzz_stage() {
    local script=$ROOT/tools/fuzz.sh
    if [[ ! -f $script ]]; then
        missing "fuzz" "tools/fuzz.sh not present"
        return 0
    fi
    if ! preset_exists fuzz configure; then
        missing "fuzz" "no fuzz preset"
        return 0
    fi
    log "fuzz"
    run env PRELARIO_FUZZ_LOGS="$WORK/fuzz" bash "$script" || fail "fuzz"
}

sanitizer_stages() {
    if [[ -n ${PRELARIO_SKIP_SANITIZERS:-} ]]; then
        if under_ci; then
            log "sanitizers: PRELARIO_SKIP_SANITIZERS is ignored under CI"
        else
            SKIPPED_STAGES+=("sanitizers (PRELARIO_SKIP_SANITIZERS is set)")
            log "sanitizers: skipped (PRELARIO_SKIP_SANITIZERS is set)"
            return 0
        fi
    fi

    if preset_exists asan; then
        if build_preset asan; then
            # Leak reports from libraries the program does not own go in tests/lsan.supp, if any.
            local lsan=${LSAN_OPTIONS:-}
            [[ -f $ROOT/tests/lsan.supp ]] && lsan="suppressions=$ROOT/tests/lsan.supp${lsan:+:$lsan}"
            # halt_on_error last, so that no option given from outside turns it off.
            ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}:halt_on_error=1 \
                UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}:halt_on_error=1 \
                LSAN_OPTIONS=$lsan \
                ctest_preset asan --no-tests=error || fail "ctest (asan)"
        else
            fail "build (asan)"
        fi
    else
        missing "ctest (asan)" "no asan preset"
    fi

    if preset_exists tsan; then
        if build_preset tsan; then
            # ThreadSanitizer maps its shadow memory at fixed places; with more address-space
            # randomisation than it expects it aborts at start, so randomisation is turned off.
            local -a norandom=()
            local bits
            bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
            if ((bits > 28)) && command -v setarch >/dev/null; then
                norandom=(setarch "$(uname -m)" -R)
            fi
            # The tests labelled "threads", with the preset's TSAN_OPTIONS (halting, Qt's
            # suppressions); a run that finds none of them fails.
            CTEST_WRAPPER=("${norandom[@]}")
            ctest_preset tsan --no-tests=error || fail "ctest (tsan)"
            CTEST_WRAPPER=()
        else
            fail "build (tsan)"
        fi
    else
        missing "ctest (tsan)" "no tsan preset"
    fi
}

main() {
    WORK=$(mktemp -d /tmp/prelario-tests.XXXXXX) || exit 1
    chmod 0755 "$WORK"

    log "dependencies"
    if ! bash "$ROOT/tools/install-deps.sh" --tests; then
        echo "run-tests: installing the dependencies failed" >&2
        echo "FAILED: dependencies"
        exit 1
    fi

    if ! build_preset ci; then
        echo "run-tests: the CI build failed; no tests were run" >&2
        echo "FAILED: build (ci)"
        exit 1
    fi

    ctest_preset ci --no-tests=error || fail "ctest (ci)"

    e2e_stage || fail "end-to-end"
    sanitizer_stages
    fuzz_stage

    # Stop everything now so that nothing is printed after the result.
    stop_schedulers

    log "result"
    local stage name summary
    for name in ci asan tsan; do
        [[ -f $WORK/ctest-$name.log ]] || continue
        summary=$(ctest_summary "$name")
        echo "ctest ($name): ${summary:-no summary line (see its output above)}"
    done
    if ((${#FAILED_STAGES[@]} > 0)) || [[ -n ${PRELARIO_KEEP_WORKDIR:-} ]]; then
        echo "logs and scheduler folders kept in $WORK"
        WORK_ANNOUNCED=1
    fi
    for stage in "${SKIPPED_STAGES[@]}"; do
        echo "SKIPPED: $stage"
    done
    if ((${#FAILED_STAGES[@]} > 0)); then
        for stage in "${FAILED_STAGES[@]}"; do
            echo "FAILED: $stage"
        done
        return 1
    fi
    if ((${#SKIPPED_STAGES[@]} > 0)); then
        echo "all stages that ran passed; ${#SKIPPED_STAGES[@]} skipped (above)"
    else
        echo "all stages passed"
    fi
}

main
