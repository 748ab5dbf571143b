#!/usr/bin/env bash
# "render" stopped part-way: SIGINT, SIGTERM and SIGHUP at several points leave no temporary file
# and never half a set of outputs, and the process ends with the signal; after SIGKILL (no
# handler runs) the next render into the folder removes what the killed one left, and nothing
# else. Every signal is sent on an event (a temporary file appearing or growing), not on a timer.
# Usage: render_interrupt_test.sh PATH-TO-CLI
set -u
CLI=$1
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}

# Short clips and the faster engine keep each run brief; clip B's other rate makes the mix
# resample it, which gives the mixing point a moment to be caught in.
. "$HERE/render_clips.sh"
clip a.wav 120 0.2 8 22050 220 261.63 329.63
clip b.wav 100 0.3 8 16000 261.63 329.63 392

staged() { # staged FOLDER: the temporary files in it
    find "$1" -maxdepth 1 -name '.tandro-*.part' | wc -l
}
biggest_staged() { # biggest_staged FOLDER: bytes in its largest temporary file
    find "$1" -maxdepth 1 -name '.tandro-*.part' -printf '%s\n' | sort -n | tail -n1
}
# Waits (bounded: 60 s) until CONDITION holds or process PID has ended. True when it holds.
wait_for() { # wait_for PID CONDITION...
    local pid=$1 i; shift
    for ((i = 0; i < 6000; i++)); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.01
    done
    return 1
}
one_staged() { [ "$(staged "$1")" -ge 1 ]; }
two_staged() { [ "$(staged "$1")" -ge 2 ]; }
three_staged() { [ "$(staged "$1")" -ge 3 ]; }
staged_past() { [ "$(biggest_staged "$1")" -gt "$2" ] 2>/dev/null; }

signal_number() { kill -l "$1"; }
interrupted=0
run=0
# interrupt SIGNAL WHEN [OPTIONS...]: starts a render into a new folder, sends SIGNAL once WHEN
# holds, and checks what is left.
interrupt() {
    local sig=$1 when=$2 out status sent=0 outputs expected_outputs=2
    shift 2
    run=$((run + 1))
    out=o$run
    mkdir "$out"
    [[ " $* " == *" --mix "* ]] && expected_outputs=3
    # Background jobs of a script start with SIGINT ignored, which the program leaves ignored.
    env --default-signal=INT,TERM,HUP "$CLI" render --engine faster --out "$out" "$@" a.wav b.wav >/dev/null 2>&1 &
    local pid=$!
    case $when in
        started) true ;;
        staged) wait_for "$pid" one_staged "$out" ;;
        grown) wait_for "$pid" staged_past "$out" 100000 ;;
        both) wait_for "$pid" two_staged "$out" ;;
        mixing) wait_for "$pid" three_staged "$out" ;;
    esac
    local seen=$(staged "$out")
    kill -s "$sig" "$pid" 2>/dev/null && sent=1
    wait "$pid" 2>/dev/null
    status=$?
    outputs=$(find "$out" -maxdepth 1 -type f ! -name '.*' | wc -l)
    check "run $run ($sig when $when): no temporary file left" [ "$(staged "$out")" -eq 0 ]
    check "run $run ($sig when $when): all outputs or none" \
        bash -c "[ $outputs -eq 0 ] || [ $outputs -eq $expected_outputs ]"
    if [ "$sent" -eq 1 ] && [ "$seen" -gt 0 ]; then
        interrupted=$((interrupted + 1))
        check "run $run ($sig when $when): ends with the signal" [ "$status" -eq $((128 + $(signal_number "$sig"))) ]
    elif [ "$sent" -eq 1 ]; then
        check "run $run ($sig when $when): ends with the signal or finished" \
            bash -c "[ $status -eq $((128 + $(signal_number "$sig"))) ] || [ $status -eq 0 ]"
    else
        check "run $run ($sig when $when): finished before the signal" [ "$status" -eq 0 ]
    fi
}

interrupt INT staged
interrupt TERM staged
interrupt HUP grown
interrupt INT staged --format flac
interrupt TERM both
interrupt HUP both --mix
interrupt INT mixing --mix
interrupt TERM mixing --mix --format flac
interrupt HUP started
interrupt TERM grown --mix
# Most runs must have been stopped with a temporary file present, or the test tested little.
check "runs stopped while writing: $interrupted of $run" [ "$interrupted" -ge 6 ]

# SIGKILL: no handler, so the temporary files stay until the next render into that folder.
mkdir killed
touch "killed/.tandro-$$-0.part" # a live process's: kept
touch killed/.tandro-notes.part killed/keep.wav
"$CLI" render --engine faster --out killed a.wav b.wav >/dev/null 2>&1 &
pid=$!
wait_for "$pid" staged_past killed 100000
kill -s KILL "$pid"
wait "$pid" 2>/dev/null
check "SIGKILL ends the render" [ $? -eq $((128 + 9)) ]
check "SIGKILL leaves its temporary files" [ "$(find killed -name ".tandro-$pid-*.part" | wc -l)" -ge 1 ]
"$CLI" render --engine faster --out killed a.wav b.wav >next.txt
check "the next render exits 0" [ $? -eq 0 ]
check "the next render removed the killed one's files" [ "$(find killed -name ".tandro-$pid-*.part" | wc -l)" -eq 0 ]
check "and nothing else" [ "$(ls -A killed | LC_ALL=C sort | tr '\n' ' ')" = \
    ".tandro-$$-0.part .tandro-notes.part a.synced.wav b.synced.wav keep.wav " ]

echo "$fails failed"
[ "$fails" -eq 0 ]
