#!/usr/bin/env bash
# The stand-alone program end to end under a virtual display with a JACK dummy server: load a
# clip into each panel through the framework's own file dialog, wait for both analyses, press
# SINCRONIZAR TODO and see the plan change on screen, with the program still running.
# Usage: e2e_sync_test.sh PATH-TO-PROGRAM [SCREENSHOT-OUT.png]
set -u
APP=$(readlink -f "$1")
SHOT_OUT=${2:+$(readlink -f "$2")}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/session_env.sh"
. "$HERE/window_clicks.sh"
. "$HERE/make_fixture_clips.sh"
start_session_env || exit 1

fail() { echo "FAIL: $*"; echo "--- program output"; cat "$WORK/app.log"; exit 1; }

# The desktop portal must not answer: the framework then uses its built-in X11 dialog.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tandro-test-bus
export LIBGL_ALWAYS_SOFTWARE=1

CLIPS="$WORK/clips"
mkdir -p "$CLIPS"
make_fixture_clips "$CLIPS" || fail "could not write the fixtures"

# The dialog opens without a start directory, that is in the working directory.
(cd "$CLIPS" && exec "$APP") >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "xdotool search --onlyvisible --name '^TANDRO LAB LITE$'" || fail "window did not map"
WID=$(xdotool search --onlyvisible --name '^TANDRO LAB LITE$' | head -n1)

# Fraction of accent-lime pixels (green well above blue, and above red) in a canvas rectangle
# X Y W H of a screenshot.
lime() {
    local a b c d
    read -r a b < <(px "$2" "$3")
    read -r c d < <(px "$(awk -v x="$2" -v w="$4" 'BEGIN { print x + w }')" "$(awk -v y="$3" -v h="$5" 'BEGIN { print y + h }')")
    convert "$1" -crop "$((c - a))x$((d - b))+$a+$b" +repage -fx "(g - b > 0.4) * (g > r)" -format "%[fx:mean]" info:
}
# Whether a canvas rectangle differs between two screenshots by more than the one level a frame
# painted through the window's layers may differ at anti-aliased edges.
differs() {
    local a b c d
    read -r a b < <(px "$3" "$4")
    read -r c d < <(px "$(awk -v x="$3" -v w="$5" 'BEGIN { print x + w }')" "$(awk -v y="$4" -v h="$6" 'BEGIN { print y + h }')")
    local g="$((c - a))x$((d - b))+$a+$b"
    local n
    n=$(compare -fuzz 10% -metric AE <(convert "$1" -crop "$g" +repage png:-) <(convert "$2" -crop "$g" +repage png:-) null: 2>&1)
    [ "${n%% *}" != "0" ]
}

shot "$WORK/empty.png"
[ "$(bright "$WORK/empty.png" 32 132 90 24)" = "0" ] || fail "panel A shows a tempo before any load"

load_into_panel 144 "PISTA A" a
load_into_panel 408 "PISTA B" b

wait_for both_analysed 600 || fail "the panels do not show both analyses"
sleep 3 # let the outcome message fade so it does not mask the comparison
shot "$WORK/before.png"

click_canvas 280 272
# The window paints the plan on its next idle tick, later on a busy machine: wait for it.
synced_on_screen() {
    shot "$WORK/after.png" && differs "$WORK/before.png" "$WORK/after.png" 16 340 528 16
}
wait_for synced_on_screen 100
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after the sync"
differs "$WORK/before.png" "$WORK/after.png" 16 340 528 16 || fail "summary row unchanged by the sync"
# A minor and C major share their notes: clip B needs no shift, and its panel shows none where
# a shift's lime text would end, beside the tempo controls; panel A's lime key shows the measure
# sees lime.
awk -v k="$(lime "$WORK/after.png" 206 136 50 16)" 'BEGIN { exit !(k > 0.02) }' || fail "no lime key in panel A"
awk -v s="$(lime "$WORK/after.png" 488 161 34 14)" 'BEGIN { exit !(s == 0) }' || fail "panel B shows a shift after the sync"
[ -n "$SHOT_OUT" ] && cp "$WORK/after.png" "$SHOT_OUT"

stop_app_with_sigint || fail "$STOP_PROBLEM"
echo "stand-alone end-to-end sync test passed"
