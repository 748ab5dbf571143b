#!/usr/bin/env bash
# The stand-alone program on a JACK dummy server under a virtual X display: its ports appear,
# its window maps, the transport's tempo reaches the plug-in, and SIGINT ends it cleanly. Usage: smoke_test.sh PATH-TO-PROGRAM
set -u
APP=$1
. "$(dirname "$0")/session_env.sh"
start_session_env || exit 1

fail() { echo "FAIL: $*"; echo "--- program output"; cat "$WORK/app.log"; exit 1; }

TANDRO_TRACE_HOST_TEMPO=1 "$APP" >"$WORK/app.log" 2>&1 &
APP_PID=$!

wait_for "jack_lsp | grep -q 'TANDRO LAB LITE:audio_out_2'" || fail "JACK ports did not appear"
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    jack_lsp | grep -qx "TANDRO LAB LITE:$port" || fail "missing port $port"
done
wait_for "xdotool search --onlyvisible --name 'TANDRO LAB LITE'" || fail "window did not map"
WID=$(xdotool search --onlyvisible --name 'TANDRO LAB LITE' | head -n1)
GEOM=$(xdotool getwindowgeometry "$WID" | awk '/Geometry/ {print $2}')
[ "$GEOM" = "756x507" ] || fail "window is $GEOM, expected 756x507"

# A rolling transport at 128 BPM reaches the plug-in's plan (smoothed, so allow it to settle).
mkfifo "$WORK/transport"
jack_transport <"$WORK/transport" >"$WORK/transport.log" 2>&1 &
exec 8>"$WORK/transport"
printf 'master\ntempo 128\nplay\n' >&8
wait_for "grep -q 'host tempo 128.00 BPM' '$WORK/app.log'" 150 || fail "host tempo 128 never reached the plug-in"
exec 8>&- # end of input ends jack_transport

stop_app_with_sigint || fail "$STOP_PROBLEM"
# No JACK server by that name and (on a machine without a sound card) no native device either:
# a clear message and status 1, never a crash. With a sound card it runs until stopped.
JACK_DEFAULT_SERVER="absent-$$" PULSE_SERVER=unix:/nonexistent timeout 20 "$APP" >"$WORK/nojack.log" 2>&1
status=$?
case $status in
    1) grep -q "Failed to create the JACK client" "$WORK/nojack.log" || fail "no clear message without JACK" ;;
    124) ;;  # a native audio device was found and the program ran
    *) cat "$WORK/nojack.log"; fail "exit status $status without a JACK server" ;;
esac

echo "stand-alone smoke test passed"
