#!/usr/bin/env bash
# Drives the built program under Xvfb as a user would: finds its window by its caption, checks
# its client size and centred place, presses each button, waits for the preview, takes a
# screenshot, closes the preview with Esc, then closes the main window through the window
# manager and checks the exit code. Screenshots go to the build folder.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${PRELARIO_BUILD_DIR:-$ROOT/build/ci}
PROGRAM=$BUILD/app/PrelarioTorvi
SHOTS=$BUILD/e2e-screenshots
CAPTION="Prelario Torvi Informática "
SCREEN_W=1024
SCREEN_H=768

[[ -x $PROGRAM ]] || { echo "e2e: $PROGRAM not built" >&2; exit 1; }
# The tests' own fonts: the window's and the forms' faces on their stand-ins only.
export FONTCONFIG_FILE=$BUILD/tests/fonts.conf
[[ -f $FONTCONFIG_FILE ]] || { echo "e2e: $FONTCONFIG_FILE not configured" >&2; exit 1; }
for tool in Xvfb openbox xdotool xwininfo xprop xdpyinfo import; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing" >&2; exit 1; }
done
mkdir -p "$SHOTS"

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# A free display number of our own.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

fail() { echo "e2e: FAIL: $*" >&2; import -window root "$SHOTS/failure.png" 2>/dev/null || true; exit 1; }

# wait_window NAME SECONDS -> prints the id of a visible window with exactly that name
wait_window() {
    local name=$1 limit=$2 id pattern
    pattern="^$(printf '%s' "$name" | sed 's/[]\/$*.^[]/\\&/g')\$"
    for _ in $(seq $((limit * 10))); do
        for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
            echo "$id"
            return 0
        done
        sleep 0.1
    done
    return 1
}

wait_gone() {
    local id=$1 limit=$2
    for _ in $(seq $((limit * 10))); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
        sleep 0.1
    done
    return 1
}

QT_QPA_PLATFORM=xcb "$PROGRAM" &
app=$!
pids+=($app)

main=$(wait_window "$CAPTION" 20) || fail "no window captioned '$CAPTION'"
sleep 0.5
info=$(xwininfo -id "$main")
width=$(awk '/^  Width:/ {print $2}' <<<"$info")
height=$(awk '/^  Height:/ {print $2}' <<<"$info")
[[ $width == 249 && $height == 160 ]] || fail "client area is ${width}x$height, not 249x160"
abs_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
abs_y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
# Frame extents: left, right, top, bottom.
read -r fl fr ft fb < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
outer_w=$((width + fl + fr))
outer_h=$((height + ft + fb))
expect_x=$(((SCREEN_W - outer_w) / 2))
expect_y=$(((SCREEN_H - outer_h) / 2))
frame_x=$((abs_x - fl))
frame_y=$((abs_y - ft))
echo "e2e: window ${width}x$height, outer ${outer_w}x$outer_h at ($frame_x, $frame_y)"
[[ $frame_x == "$expect_x" && $frame_y == "$expect_y" ]] ||
    fail "window at ($frame_x, $frame_y), expected the desktop centre ($expect_x, $expect_y)"
import -window root "$SHOTS/main-window.png"

# Buttons: 149 x 21 at x 50, tops 49, 69, 89 in the client area; press each in its middle.
declare -A tops=([prescricao]=49 [evolucao-medica]=69 [evolucao-enfermagem]=89)
for form in prescricao evolucao-medica evolucao-enfermagem; do
    y=$((tops[$form] + 10))
    xdotool mousemove --window "$main" 124 "$y" click 1
    preview=$(wait_window "Print Preview" 20) || fail "$form: no Print Preview window"
    sleep 1.5
    # The window may have been made anew while it opened maximised: look it up again.
    preview=$(wait_window "Print Preview" 5) || fail "$form: the Print Preview window went away"
    import -window root "$SHOTS/preview-$form.png"
    xdotool windowactivate --sync "$preview" 2>/dev/null || true
    xdotool key --clearmodifiers Escape
    wait_gone "$preview" 10 || fail "$form: Esc did not close the preview"
    sleep 0.3
done

# Close the main window the way a user does: the window manager's close request.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end after the close request"
status=0
wait "$app" || status=$?
[[ $status == 0 ]] || fail "exit code $status, expected 0"
echo "e2e: passed; screenshots in $SHOTS"
