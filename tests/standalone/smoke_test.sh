#!/usr/bin/env bash
# The stand-alone program on a JACK dummy server under a virtual X display: its ports appear,
# its window maps, and SIGINT ends it cleanly. Usage: smoke_test.sh PATH-TO-PROGRAM
set -u
APP=$1
. "$(dirname "$0")/session_env.sh"
start_session_env || exit 1

fail() { echo "FAIL: $*"; echo "--- program output"; cat "$WORK/app.log"; exit 1; }

"$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!

wait_for "jack_lsp | grep -q 'TANDRO LAB LITE:audio_out_2'" || fail "JACK ports did not appear"
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    jack_lsp | grep -qx "TANDRO LAB LITE:$port" || fail "missing port $port"
done
wait_for "xdotool search --onlyvisible --name 'TANDRO LAB LITE'" || fail "window did not map"
WID=$(xdotool search --onlyvisible --name 'TANDRO LAB LITE' | head -n1)
GEOM=$(xdotool getwindowgeometry "$WID" | awk '/Geometry/ {print $2}')
[ "$GEOM" = "756x507" ] || fail "window is $GEOM, expected 756x507"

kill -INT "$APP_PID"
for _ in $(seq 100); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "SIGINT did not end the program"
wait "$APP_PID"
status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "exit status $status after SIGINT"
echo "stand-alone smoke test passed"
