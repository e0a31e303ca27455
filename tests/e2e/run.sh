#!/usr/bin/env bash
# Drives the built program under Xvfb as a user would: finds its window by its caption, waits
# for the window manager's frame, checks its client size and centred place, presses each button,
# waits for the maximised preview and tells from its screenshot which form it shows (the page's
# orientation and ink where each form has it, or has none), closes the preview with Esc, then
# closes the main window through the window manager and checks the exit code.
#
# Environment: PRELARIO_BUILD_DIR (default build/ci), PRELARIO_E2E_DIR for the screenshots
# (default: e2e-screenshots in the build folder).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${PRELARIO_BUILD_DIR:-$ROOT/build/ci}
PROGRAM=$BUILD/app/PrelarioTorvi
SHOTS=${PRELARIO_E2E_DIR:-$BUILD/e2e-screenshots}
CAPTION="Prelario Torvi Informática "
SCREEN_W=1024
SCREEN_H=768
WAIT_SECONDS=20 # for any one thing to happen

[[ -x $PROGRAM ]] || { echo "e2e: $PROGRAM not built" >&2; exit 1; }
# The tests' own fonts: the window's and the forms' faces on their stand-ins only.
export FONTCONFIG_FILE=$BUILD/tests/fonts.conf
[[ -f $FONTCONFIG_FILE ]] || { echo "e2e: $FONTCONFIG_FILE not configured" >&2; exit 1; }
for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing" >&2; exit 1; }
done
mkdir -p "$SHOTS"
scratch=$(mktemp -d)

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf -- "$scratch"
}
trap cleanup EXIT

fail() {
    echo "e2e: FAIL: $*" >&2
    [[ -n ${DISPLAY:-} ]] && import -window root "$SHOTS/failure.png" 2>/dev/null || true
    exit 1
}

# wait_until SECONDS COMMAND...: true once the command succeeds, false when the time is up.
wait_until() {
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 20; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# An X server on a display it chooses itself, which it names once it accepts clients.
Xvfb -displayfd 3 -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
xvfb_named() {
    [[ -s $scratch/display ]] && return 0
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended: $(tail -n 5 "$scratch/xvfb.log")"
    return 1
}
wait_until "$WAIT_SECONDS" xvfb_named || fail "Xvfb named no display"
export DISPLAY=:$(tr -d '[:space:]' <"$scratch/display")

openbox >/dev/null 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until "$WAIT_SECONDS" wm_running || fail "the window manager did not start"

# visible_window NAME -> the id of a visible window with exactly that name
visible_window() {
    local pattern
    pattern="^$(printf '%s' "$1" | sed 's/[]\/$*.^[]/\\&/g')\$"
    xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 | grep .
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
gone() { ! viewable "$1"; }
main_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$main" ]]; }

QT_QPA_PLATFORM=xcb "$PROGRAM" &
app=$!
pids+=("$app")

main_framed() { main=$(visible_window "$CAPTION") && framed "$main"; }
wait_until "$WAIT_SECONDS" main_framed || fail "no framed window captioned '$CAPTION'"

# Client size, and the outer frame centred on the desktop once the program has placed it.
info=$(xwininfo -id "$main")
width=$(awk '/^  Width:/ {print $2}' <<<"$info")
height=$(awk '/^  Height:/ {print $2}' <<<"$info")
[[ $width == 249 && $height == 160 ]] || fail "client area is ${width}x$height, not 249x160"
place=""
centred() {
    local info abs_x abs_y fl fr ft fb outer_w outer_h
    info=$(xwininfo -id "$main")
    abs_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    abs_y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    read -r fl fr ft fb < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    outer_w=$((width + fl + fr))
    outer_h=$((height + ft + fb))
    place="outer ${outer_w}x$outer_h at ($((abs_x - fl)), $((abs_y - ft))), the centre is"
    place+=" ($(((SCREEN_W - outer_w) / 2)), $(((SCREEN_H - outer_h) / 2)))"
    ((abs_x - fl == (SCREEN_W - outer_w) / 2 && abs_y - ft == (SCREEN_H - outer_h) / 2))
}
wait_until "$WAIT_SECONDS" centred || fail "the window is not centred: $place"
echo "e2e: window ${width}x$height, $place"
import -window root "$SHOTS/main-window.png"

# ---- which form a preview shows -----------------------------------------------------------
# Page pixels at 100 percent (96 per inch): A4 landscape 1123 x 794, Letter portrait 816 x 1056.
# The page view draws the page picture scaled into the paper's size at the zoom plus 4 pixels
# for its outline and shadow, and fills its inside, from the picture's second pixel, white.

# Share of dark pixels in a rectangle of a screenshot.
dark_share() { # FILE W H X Y
    convert "$1" -crop "$2x$3+$4+$5" +repage -colorspace Gray -threshold 50% \
        -format '%[fx:1-mean]' info: | awk '{printf "%.3f", ($1 < 0) ? 0 : $1}'
}
# The darkest of the rows y-2 .. y+2 across a span: its share of dark pixels.
darkest_row() { # FILE X0 X1 Y
    local best=0 share dy
    for dy in -2 -1 0 1 2; do
        share=$(dark_share "$1" $(($3 - $2 + 1)) 1 "$2" $(($4 + dy)))
        best=$(awk -v a="$best" -v b="$share" 'BEGIN {print (b > a) ? b : a}')
    done
    echo "$best"
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a >= b)}'; }

form_seen=""
# identify FILE EXPECTED: true when the screenshot shows that form; form_seen says what it saw.
identify() {
    local file=$1 expected=$2 box w h x y paper_w paper_h
    box=$(convert "$file" -fill black +opaque white -define connected-components:verbose=true \
        -connected-components 4 null: |
        awk '$NF ~ /255,255,255|white/ && $4 + 0 > best {best = $4 + 0; box = $2} END {print box}')
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || { form_seen="no page"; return 1; }
    read -r w h x y <<<"${BASH_REMATCH[*]:1}"
    if ((w < 300)); then
        form_seen="no page (largest white area ${w}x$h)"
        return 1
    fi
    # Landscape: the whole page is in view, as tall as an A4 page of that width. Portrait: taller.
    local landscape_h=$((w * 794 / 1123))
    if ((h >= landscape_h - 4 && h <= landscape_h + 4)); then
        paper_w=1123 paper_h=794
    elif ((h > landscape_h + 4)); then
        paper_w=816 paper_h=1056
    else
        form_seen="a page ${w}x$h, neither A4 landscape nor Letter portrait"
        return 1
    fi
    # Screen column and row of a page pixel (the page's x, y, w and paper size, above).
    sx() {
        awk -v p="$1" -v o="$x" -v w="$w" -v pw="$paper_w" \
            'BEGIN {printf "%d", o - 1 + p * (w + 4) / pw + 0.5}'
    }
    sy() {
        awk -v p="$1" -v o="$y" -v w="$w" -v pw="$paper_w" -v ph="$paper_h" \
            'BEGIN {printf "%d", o - 1 + p * (w * ph / pw + 4) / ph + 0.5}'
    }
    box_share() { # X0 Y0 X1 Y1 in page pixels
        local x0 y0 x1 y1
        x0=$(sx "$1") y0=$(sy "$2") x1=$(sx "$3") y1=$(sy "$4")
        dark_share "$file" $((x1 - x0 + 1)) $((y1 - y0 + 1)) "$x0" "$y0"
    }
    local line caption medico
    if ((paper_w == 1123)); then
        # The grid's first row line (the detail band starts 62 down, the row at 191 in it),
        # and the title's ink in the title band.
        line=$(darkest_row "$file" "$(sx 60)" "$(sx 1060)" "$(sy 253)")
        caption=$(box_share 480 44 640 57)
        if at_least "$line" 0.85 && at_least "$caption" 0.02; then
            form_seen=prescricao
        else
            form_seen="a landscape page without the prescription's grid line ($line dark)"
            form_seen+=" or title ($caption dark)"
        fi
    else
        # The upper report-level line (41 down), "Idade:" at the left of its row, and in that
        # row "Médico:", which only the medical notes have.
        line=$(darkest_row "$file" "$(sx 60)" "$(sx 760)" "$(sy 41)")
        caption=$(box_share 48 114 78 126)
        medico=$(box_share 263 113 304 125)
        if ! at_least "$line" 0.85 || ! at_least "$caption" 0.02; then
            form_seen="a portrait page without the progress notes' top line ($line dark)"
            form_seen+=" or \"Idade:\" ($caption dark)"
        elif at_least "$medico" 0.02; then
            form_seen=evolucao-medica
        elif at_least 0.002 "$medico"; then
            form_seen=evolucao-enfermagem
        else
            form_seen="a progress-notes page with a trace of ink where \"Médico:\" is ($medico)"
        fi
    fi
    [[ $form_seen == "$expected" ]]
}

# Buttons: 149 x 21 at x 50, tops 49, 69, 89 in the client area; press each in its middle.
declare -A tops=([prescricao]=49 [evolucao-medica]=69 [evolucao-enfermagem]=89)
for form in prescricao evolucao-medica evolucao-enfermagem; do
    y=$((tops[$form] + 10))
    xdotool mousemove --window "$main" 124 "$y" click 1
    # Maximised by the window manager; the window may be made anew on the way, so it is looked
    # up again each time.
    preview_maximised() {
        preview=$(visible_window "Print Preview") && framed "$preview" &&
            xprop -id "$preview" _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_MAXIMIZED_VERT'
    }
    wait_until "$WAIT_SECONDS" preview_maximised || fail "$form: no maximised Print Preview window"
    shot=$SHOTS/preview-$form.png
    shows_form() { import -window "$preview" "$shot" 2>/dev/null && identify "$shot" "$form"; }
    wait_until "$WAIT_SECONDS" shows_form || fail "$form: the preview shows ${form_seen:-nothing}"
    echo "e2e: $form: the preview shows its form"
    xdotool windowactivate --sync "$preview" 2>/dev/null || true
    xdotool key --clearmodifiers Escape
    wait_until 10 gone "$preview" || fail "$form: Esc did not close the preview"
    wait_until 10 main_active || fail "$form: the main window did not take the focus back"
done

# Close the main window the way a user does: the window manager's close request.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
app_ended() { ! kill -0 "$app" 2>/dev/null; }
wait_until 10 app_ended || fail "the program did not end after the close request"
status=0
wait "$app" || status=$?
[[ $status == 0 ]] || fail "exit code $status, expected 0"
echo "e2e: passed; screenshots in $SHOTS"
