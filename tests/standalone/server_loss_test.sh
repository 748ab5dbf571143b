#!/usr/bin/env bash
# The stand-alone program when a server it depends on goes away. The X server killed under a
# mapped window: status 1, one line on stderr saying why, no crash and no sanitizer report, and
# the JACK server no longer lists the program's ports; repeated, because the fault it guards
# against was a race. The JACK server stopped under it: the program ends with status 0.
# Usage: server_loss_test.sh PATH-TO-PROGRAM [X-SERVER-RUNS]
set -u
APP=$1
RUNS=${2:-5}
. "$(dirname "$0")/session_env.sh"
start_session_env || exit 1

fail() {
    echo "FAIL: $*"
    echo "--- program output"; cat "$WORK/app.log"
    echo "--- X server log (DISPLAY=$DISPLAY)"; tail -n 20 "$WORK/xvfb.log"
    exit 1
}
WINDOW="xdotool search --onlyvisible --name '^TANDRO LAB LITE$'"
LOST_X_LINE="TANDRO LAB LITE: lost the connection to the X server, quitting"
CRASH_WORDS='Sanitizer|runtime error|Segmentation|Aborted|core dumped|terminate called'

# wait_for_exit SECONDS: waits for $APP_PID to end and leaves its status in APP_STATUS.
wait_for_exit() {
    for _ in $(seq $(($1 * 10))); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && return 1
    wait "$APP_PID"
    APP_STATUS=$?
    APP_PID=
}

for run in $(seq "$RUNS"); do
    "$APP" >/dev/null 2>"$WORK/app.log" &
    APP_PID=$!
    wait_for "$WINDOW" 300 || fail "run $run: window did not map"
    kill -KILL "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    wait_for_exit 20 || fail "run $run: still running 20 s after the X server died"
    [ "$APP_STATUS" -eq 1 ] || fail "run $run: exit status $APP_STATUS, expected 1"
    grep -Eq "$CRASH_WORDS" "$WORK/app.log" && fail "run $run: crash report"
    [ "$(grep -cxF "$LOST_X_LINE" "$WORK/app.log")" -eq 1 ] || fail "run $run: no single line saying why"
    grep -q "XIO" "$WORK/app.log" && fail "run $run: the default X error text was printed"
    wait_for "! jack_lsp | grep -q '^TANDRO LAB LITE:'" 50 || fail "run $run: the JACK server still lists the program"
    start_x_server || fail "run $run: no new X server"
done

# The JACK server stopping ends the program normally, as a quit from the window does.
"$APP" >/dev/null 2>"$WORK/app.log" &
APP_PID=$!
wait_for "$WINDOW" 300 || fail "window did not map before stopping JACK"
kill -TERM "$JACKD_PID"
wait "$JACKD_PID" 2>/dev/null
wait_for_exit 20 || fail "still running 20 s after the JACK server stopped"
[ "$APP_STATUS" -eq 0 ] || fail "exit status $APP_STATUS after the JACK server stopped, expected 0"
grep -Eq "$CRASH_WORDS" "$WORK/app.log" && fail "crash report after the JACK server stopped"

echo "stand-alone server loss test passed ($RUNS X server runs)"
