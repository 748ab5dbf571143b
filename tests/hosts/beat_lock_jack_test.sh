#!/usr/bin/env bash
# The pair audition plays, heard in a real host at the time it should be: the LV2 plug-in in jalv
# on a JACK dummy server under our own timebase master (bar/beat/tick exactly from the frame).
# - Two drum loops of our own (a hit at 0 s; 142 BPM in the left channel, 168 BPM with its loudest
#   hits on the bars' second beats in the right), at host 124 BPM in 4/4 and then 87 BPM in 6/8:
#   every strong onset aubio finds in the recording lies within 10 ms of where a perfect lock
#   (host beat b plays the clip's beat b mod its loop) puts the clip's nearest hit.
# - A held pad, at host 100 BPM in 4/4 and then 5/4: no click at the bar lines, where the
#   framework's position estimate once slipped (the largest |second difference| near a bar line at
#   most twice the median near the other beats).
# The recording takes the master's bar marks as a third channel, so every sample's host beat is known.
# Usage: beat_lock_jack_test.sh LV2-DIR TIMEBASE-MASTER
set -u
LV2_DIR=$(readlink -f "$1")
MASTER=$(readlink -f "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
CLIPS="/usr/bin/python3 $HERE/lock_clips.py"
. "$HERE/../standalone/session_env.sh"
. "$HERE/lock_session.sh"
start_session_env || exit 1
# BEAT_LOCK_KEEP=DIR keeps the clips and recordings there for a look.
trap 'stop_hosts; [ -n "${BEAT_LOCK_KEEP:-}" ] && mkdir -p "$BEAT_LOCK_KEEP" && cp "$WORK"/*.wav "$WORK"/*.tsv "$BEAT_LOCK_KEEP"; stop_session_env' EXIT
failed=0
fail() { echo "FAIL: $*"; for f in jalv master; do echo "--- $f"; cat "$WORK/$f.log" 2>/dev/null; done; exit 1; }

$CLIPS make "$WORK" || fail "making the clips"

state_with "$WORK/drums" "$WORK/drums 142bpm.wav" "$WORK/drums 168bpm.wav"
start_hosts "$WORK/drums" 124 4 4
record drums124 12
switch 87 6 8
record drums87 12
stop_hosts
lock drums124 0 "drums 142bpm.wav" 124 4 142
lock drums124 1 "drums 168bpm.wav" 124 4 168
lock drums87 0 "drums 142bpm.wav" 87 6 142
lock drums87 1 "drums 168bpm.wav" 87 6 168

state_with "$WORK/pad" "$WORK/pad 120bpm.wav"
start_hosts "$WORK/pad" 100 4 4
record pad4 12
switch 100 5 4
record pad5 12
stop_hosts
for c in "pad4 4" "pad5 5"; do
    set -- $c
    $CLIPS bars "$WORK/$1.wav" 0 "$2" 2 || { echo "FAIL: a click at the bar lines of $2/4"; failed=1; }
done
[ "$failed" -eq 0 ] || fail "the pair is not in time"
echo "ok: both loops on their lock at 124 and 87 BPM, the pad without bar-line clicks in 4/4 and 5/4"
