#!/usr/bin/env bash
# The stand-alone program heard: its command line (help, version, clips), its outputs on the
# system's playback ports from the start, and the clips on those ports once the listen toggle
# is on; --no-connect and --connect-inputs connect what they say and nothing else.
# Usage: playback_test.sh PATH-TO-PROGRAM debug|release
set -u
APP=$(readlink -f "$1")
BUILD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/session_env.sh"
. "$HERE/window_clicks.sh"
. "$HERE/make_fixture_clips.sh"

fail() { echo "FAIL: $*"; echo "--- program output"; cat "$WORK/app.log" 2>/dev/null; exit 1; }

# The command line, before any audio client: ARGS | exit status | text its output must hold.
while IFS='|' read -r args want_status want_text; do
    # shellcheck disable=SC2086
    out=$("$APP" $args 2>&1 </dev/null)
    status=$?
    [ "$status" = "$want_status" ] || { echo "$out"; echo "FAIL: '$args' exits $status, want $want_status"; exit 1; }
    grep -q -- "$want_text" <<<"$out" || { echo "$out"; echo "FAIL: '$args' does not say '$want_text'"; exit 1; }
done <<'TABLE'
--help|0|--no-connect
-h|0|usage: tandro-lab-lite
--version|0|^tandro-lab-lite [0-9]
--loud|2|unknown option --loud
a.wav b.wav c.wav|2|at most two clips
TABLE

start_session_env || exit 1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tandro-test-bus
export LIBGL_ALWAYS_SOFTWARE=1
CLIPS="$WORK/clips"
mkdir -p "$CLIPS"
make_fixture_clips "$CLIPS" || fail "could not write the fixtures"

# connected_to PORT OTHER: whether jack_lsp -c lists OTHER under PORT.
connected_to() {
    jack_lsp -c | awk -v p="TANDRO LAB LITE:$1" -v o="$2" '
        /^[^ \t]/ { here = ($0 == p) } here && $1 == o { found = 1 } END { exit !found }'
}
# Peak amplitude of one second recorded from the program's outputs.
peak() {
    rm -f "$WORK/rec.wav"
    timeout 10 jack_rec -f "$WORK/rec.wav" -d 1 -b 16 "TANDRO LAB LITE:audio_out_1" "TANDRO LAB LITE:audio_out_2" >/dev/null 2>&1
    sox "$WORK/rec.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'
}
sounding() { awk -v m="$(peak)" 'BEGIN { exit !(m > 0.05) }'; }

# Relative paths, as a shell or a file manager gives them.
(cd "$CLIPS" && exec "$APP" alpha.wav beta.wav) >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "connected_to audio_out_1 system:playback_1 && connected_to audio_out_2 system:playback_2" 300 ||
    { jack_lsp -c; fail "outputs not on system:playback_1/2"; }
if connected_to audio_in_1 system:capture_1 || connected_to audio_in_2 system:capture_2; then
    fail "inputs connected to capture without --connect-inputs"
fi
if [ "$BUILD" = release ]; then
    grep -q "loaded successfully" "$WORK/app.log" && fail "the JACK library's banner in a release build"
fi

wait_for "xdotool search --onlyvisible --name '^TANDRO LAB LITE$'" || fail "window did not map"
WID=$(xdotool search --onlyvisible --name '^TANDRO LAB LITE$' | head -n1)
wait_for both_analysed 600 || fail "the clips named on the command line were not loaded"
# Silent before listening (audio passes through from unconnected inputs), sounding after.
quiet=$(peak)
awk -v m="$quiet" 'BEGIN { exit !(m < 0.001) }' || fail "output peak $quiet before listening"
click_canvas 506 46
wait_for sounding 100 || fail "listening on, but the playback ports stay silent"
stop_app_with_sigint || fail "$STOP_PROBLEM"

# Inputs only, asked for with the option or the setting: the same start-up connects the capture
# ports (inputs come after outputs there, so by then the outputs would be connected too).
for no_connect in "--no-connect" "TANDRO_LAB_LITE_NO_CONNECT=1"; do
    case $no_connect in
        --*) "$APP" "$no_connect" --connect-inputs >"$WORK/app.log" 2>&1 & ;;
        *) env "$no_connect" "$APP" --connect-inputs >"$WORK/app.log" 2>&1 & ;;
    esac
    APP_PID=$!
    wait_for "connected_to audio_in_1 system:capture_1 && connected_to audio_in_2 system:capture_2" 300 ||
        { jack_lsp -c; fail "$no_connect --connect-inputs did not connect the inputs"; }
    if connected_to audio_out_1 system:playback_1 || connected_to audio_out_2 system:playback_2; then
        fail "outputs connected despite $no_connect"
    fi
    stop_app_with_sigint || fail "$STOP_PROBLEM"
done
echo "stand-alone playback test passed"
