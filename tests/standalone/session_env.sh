# Shared by the stand-alone tests: a private JACK dummy server and a private X server.
# Source it, then call start_session_env; stop_session_env runs on exit. JACKD_OPTIONS, when set,
# are passed to the server.

start_session_env() {
    # The JACK client library is loaded at run time and unloaded before exit, so leak reports
    # from it carry no symbols and cannot be told from ours; our own code's leaks are checked
    # by the unit tests. Every other sanitizer check stays on.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    WORK=$(mktemp -d)
    export JACK_DEFAULT_SERVER="tandro-test-$$"
    # A client asked for a server that is not up yet must not start one of its own by that name:
    # it would race ours for it.
    export JACK_NO_START_SERVER=1
    start_x_server || return 1
    # Servers started at the same moment by tests running side by side can lose their start-up
    # to each other; one that ended or never answered is started again.
    local attempt
    for attempt in 1 2 3; do
        jackd --no-realtime ${JACKD_OPTIONS:-} -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >>"$WORK/jackd.log" 2>&1 &
        JACKD_PID=$!
        for _ in $(seq 100); do
            jack_lsp >/dev/null 2>&1 && break 2
            kill -0 "$JACKD_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$JACKD_PID" 2>/dev/null
        wait "$JACKD_PID" 2>/dev/null
        echo "jackd start-up $attempt failed" >>"$WORK/jackd.log"
    done
    jack_lsp >/dev/null 2>&1 || { echo "jackd did not start"; cat "$WORK/jackd.log"; return 1; }
    trap stop_session_env EXIT
}

# start_x_server: a new private X server in XVFB_PID, and DISPLAY naming it.
start_x_server() {
    rm -f "$WORK/display"
    exec 9>"$WORK/display"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp >>"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec 9>&-
    # Generous: on a loaded machine the server's start-up (keymap compilation) can take seconds.
    for _ in $(seq 300); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$WORK/display" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; return 1; }
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

# end_processes PID...: asks each to end, and kills what still runs 30 s later, saying so on
# standard error, so that a process that ignores the request cannot hold the test until its time
# limit and the log names it.
end_processes() {
    local pid
    kill "$@" 2>/dev/null
    for _ in $(seq 300); do
        for pid in "$@"; do
            kill -0 "$pid" 2>/dev/null && break
            pid=
        done
        [ -z "$pid" ] && return 0
        sleep 0.1
    done
    for pid in "$@"; do
        if kill -0 "$pid" 2>/dev/null; then
            echo "note: $(ps -o comm= -p "$pid" 2>/dev/null) (pid $pid) did not end 30 s after SIGTERM; killed" >&2
            kill -9 "$pid" 2>/dev/null
        fi
    done
}

stop_session_env() {
    [ -n "${APP_PID:-}" ] && kill -9 "$APP_PID" 2>/dev/null
    end_processes "$JACKD_PID" "$XVFB_PID"
    wait 2>/dev/null
    rm -rf "$WORK"
}

# wait_for CONDITION-COMMAND [TENTHS]: polls until the command succeeds.
wait_for() {
    local tries=${2:-100}
    for _ in $(seq "$tries"); do
        eval "$1" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# stop_app_with_sigint: interrupts $APP_PID and waits for a clean exit (status 0) within 10 s;
# on failure returns 1 with the reason in STOP_PROBLEM.
stop_app_with_sigint() {
    kill -INT "$APP_PID"
    for _ in $(seq 100); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$APP_PID" 2>/dev/null; then
        STOP_PROBLEM="SIGINT did not end the program"
        return 1
    fi
    wait "$APP_PID"
    local status=$?
    APP_PID=
    STOP_PROBLEM="exit status $status after SIGINT"
    [ "$status" -eq 0 ]
}
