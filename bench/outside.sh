#!/usr/bin/env bash
# The outside measures, as a user meets the program on a desktop: a display of its own (Xvfb,
# 1024 x 768), the openbox window manager and a D-Bus session bus, and launch_outside timing
# the program (build/bench/app/PrelarioTorvi) against the bare Qt window of bare_window:
#   startup   launch to the main window viewable on the X server, and to its pixels drawn
#   parts     the same for the bare window given the busy cursor, the group boxes and the icon
#             of the stored description, against the bare window alone: their own cost
#   rest      the program against that bare window with the cursor, group boxes and icon
#   preview   a click on each form's button to its preview viewable, and to its page drawn
#   preview-noprinter   the same with no printing system to ask (CUPS_SERVER=127.0.0.1:1)
#
#   bench/outside.sh [BUILD_DIR] [startup|parts|rest|preview|preview-noprinter|all]
#
# BUILD_DIR defaults to build/bench (made by bench/run.sh); the default is all. Prints the
# RESULT lines of launch_outside. The printing system is whatever CUPS_SERVER names (bench/run.sh
# points it at its private scheduler). Environment: PRELARIO_BENCH_OUTSIDE_RUNS (timed launches
# of each program, default 24).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Second stage: inside the session bus, with DISPLAY set.
if [[ ${1:-} == --in-session ]]; then
    shift
    BIN=$1 PAGES=$2 WHAT=$3
    RUNS=${PRELARIO_BENCH_OUTSIDE_RUNS:-24}
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT
    export QT_QPA_PLATFORM=xcb
    caption="Prelario Torvi Informática "
    status=0
    program=$BIN/../app/PrelarioTorvi
    if [[ $WHAT == startup || $WHAT == all ]]; then
        echo "-- start-up: launch to the main window viewable, and drawn"
        "$BIN/launch_outside" startup --runs "$RUNS" --caption "$caption" --column 124 --quiet \
            -- bare "$BIN/bare_window" "$PAGES" -- prelario "$program" || status=1
    fi
    if [[ $WHAT == parts || $WHAT == all ]]; then
        # What the stored description asks for beyond the bare window, added to it: the busy
        # cursor, the three group boxes (which measure their captions, so the fonts are loaded
        # before the window maps) and the window icon.
        echo "-- start-up: the bare window with the busy cursor, the group boxes and the icon"
        "$BIN/launch_outside" startup --runs "$RUNS" --caption "$caption" --column 124 --quiet \
            -- bare "$BIN/bare_window" "$PAGES" \
            -- bare+parts "$BIN/bare_window" "$PAGES" --busy-cursor --group-boxes --icon ||
            status=1
    fi
    if [[ $WHAT == rest || $WHAT == all ]]; then
        echo "-- start-up: the program against the bare window with the same cursor, group boxes and icon"
        "$BIN/launch_outside" startup --runs "$RUNS" --caption "$caption" --column 124 --quiet \
            -- bare+parts "$BIN/bare_window" "$PAGES" --busy-cursor --group-boxes --icon \
            -- prelario "$program" || status=1
    fi
    if [[ $WHAT == preview || $WHAT == preview-noprinter || $WHAT == all ]]; then
        # No printing system at all: what the request's counting of the printers and
        # connecting to the default one cost is then left out.
        [[ $WHAT == preview-noprinter ]] && export CUPS_SERVER=127.0.0.1:1
        echo "-- click on a form's button to its preview viewable, and its page drawn" \
            "(printing system: ${CUPS_SERVER:-the default})"
        # Each button's middle, in client coordinates: left 50, width 149, height 21.
        "$BIN/launch_outside" preview --runs "$RUNS" --caption "$caption" --column 124 --quiet \
            --button PrescricaoMedica:124,59 --button EvolucaoEnfermagem:124,99 \
            --button EvolucaoMedica:124,79 \
            -- bare "$BIN/bare_window" "$PAGES" -- prelario "$program" || status=1
    fi
    exit "$status"
fi

BUILD=$ROOT/build/bench
if [[ $# -gt 0 && ! $1 =~ ^(startup|parts|rest|preview|preview-noprinter|all)$ ]]; then
    BUILD=$(realpath -m -- "$1")
    shift
fi
WHAT=${1:-all}
BIN=$BUILD/bench
for program in launch_outside bare_window page_pictures; do
    [[ -x $BIN/$program ]] || { echo "outside: $BIN/$program not built (run bench/run.sh)" >&2; exit 2; }
done
[[ -x $BUILD/app/PrelarioTorvi ]] || { echo "outside: $BUILD/app/PrelarioTorvi not built" >&2; exit 2; }
for tool in Xvfb openbox dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "outside: $tool is missing (tools/install-deps.sh --tests)" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/prelario-outside.XXXXXX)
xvfb=""
cleanup() {
    if [[ -n $xvfb ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf -- "$WORK"
}
trap cleanup EXIT

QT_QPA_PLATFORM=offscreen "$BIN/page_pictures" "$WORK/pages"

# Xvfb picks a free display itself and writes its number once it takes connections.
mkfifo "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
xvfb=$!
read -r display <"$WORK/displayfd" || { echo "outside: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 2; }
export DISPLAY=:$display
unset WAYLAND_DISPLAY SESSION_MANAGER

# The session bus, as root, says each time that it cannot raise its file limit: not worth showing.
dbus-run-session -- bash "$ROOT/bench/outside.sh" --in-session "$BIN" "$WORK/pages" "$WHAT" \
    2> >(grep -v 'Failed to set fd limit' >&2)
