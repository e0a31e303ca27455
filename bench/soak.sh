#!/usr/bin/env bash
# Soak: bench/soak_prelario opens and closes every form's preview again and again in one process
# and prints each form now and then, then compares its live heap at the end with that after the
# first round. Not a timed test and not part of CTest.
#
#   bench/soak.sh [BUILD_DIR] [-- SOAK_OPTIONS...]
#
# BUILD_DIR defaults to build/bench (made by bench/run.sh). SOAK_OPTIONS go to soak_prelario
# (--rounds, --print-every, --bound-mib, --bound-percent, --pixmap-cache-kib); by default 200
# rounds, each form printed 20 times, bound 5 MiB or 10 %.
#
# The prints go to the default queue of a CUPS scheduler: the one CUPS_SERVER already points at
# when PRELARIO_CUPS_DIR is set too (bench/run.sh does that), otherwise a private one started here
# (tools/cups-test-scheduler.sh, as root) with its raw queue as the default, and stopped again.
# Exit status: soak_prelario's own (0 within the bound, 1 above it, 2 when a preview or a print
# went wrong), or 2 when it could not run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build/bench
if [[ $# -gt 0 && $1 != -- ]]; then
    BUILD=$(realpath -m -- "$1")
    shift
fi
[[ ${1:-} == -- ]] && shift

SOAK=$BUILD/bench/soak_prelario
[[ -x $SOAK ]] || { echo "soak: $SOAK not built (run bench/run.sh first)" >&2; exit 2; }

SCHEDULER=$ROOT/tools/cups-test-scheduler.sh
STARTED=""
stop_scheduler() {
    if [[ -n $STARTED ]]; then
        "$SCHEDULER" stop "$STARTED" || echo "soak: could not stop the scheduler in $STARTED" >&2
    fi
}
trap stop_scheduler EXIT

if [[ -z ${PRELARIO_CUPS_DIR:-} || -z ${CUPS_SERVER:-} ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "soak: the private CUPS scheduler needs root" >&2; exit 2; }
    STARTED=$BUILD/cups-soak
    "$SCHEDULER" start "$STARTED"
    eval "$("$SCHEDULER" env "$STARTED")"
    lpadmin -d PrelarioRaw
fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)}
[[ -d $XDG_RUNTIME_DIR ]] || { mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"; }

# The offscreen platform warns about every window feature it lacks; those lines say nothing here.
status=0
"$SOAK" "$@" 2> >(grep -v -e '^This plugin does not support' >&2) || status=$?
exit "$status"
