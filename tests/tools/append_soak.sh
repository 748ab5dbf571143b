#!/usr/bin/env bash
# Appending writers against --write-tags: in each trial a process appends a block to an MP3 every
# 0.2 s while the file is tagged, as a recorder or downloader would, and goes on a little after the
# run. Two kinds of writer: one that keeps the file open ("held"), and one that opens, appends and
# closes it for each block ("reopen", as a logger does). Counts the trials tagged and refused, and
# the bytes of the appended blocks missing from the file afterwards (the figure that must be 0).
# Not part of the test suite: each trial takes a couple of seconds.
# Usage: append_soak.sh PATH-TO-CLI [TRIALS]   (TRIALS per kind of writer, default 20)
set -u
CLI=$1
TRIALS=${2:-20}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# A chord in A minor over a click track at about 128 BPM: a tempo and a key to write.
for n in 220 261.63 329.63; do sox -n -r 44100 -c 1 -b 16 "tone_$n.wav" synth 8 sine "$n" vol 0.2; done
sox -n -r 44100 -c 1 -b 16 clicks.wav synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 0.43 repeat 16
sox -m tone_220.wav tone_261.63.wav tone_329.63.wav clicks.wav -c 2 base.wav
lame --quiet base.wav base.mp3
total_lost=0
for kind in held reopen; do
    tagged=0 refused=0 lost_trials=0 lost_bytes=0 other=0
    for ((trial = 1; trial <= TRIALS; trial++)); do
        cp base.mp3 a.mp3
        rm -f stop
        /usr/bin/python3 -c "
import os, sys, time
path, stop, kind = sys.argv[1:4]
n = 0
def block(i): return bytes([i % 251]) * 1000
f = open(path, 'ab', buffering=0) if kind == 'held' else None
print('writing', flush=True)
while not os.path.exists(stop) or n < 5:
    if kind == 'held':
        f.write(block(n))
    else:
        with open(path, 'ab', buffering=0) as g:
            g.write(block(n))
    n += 1
    time.sleep(0.2)
print(n)
" a.mp3 stop "$kind" >written &
        writer=$!
        while ! grep -q writing written 2>/dev/null; do sleep 0.02; done
        sleep "0.$((RANDOM % 4))"
        out=$("$CLI" analyze --no-cache --write-tags a.mp3 2>&1)
        line=$(printf '%s\n' "$out" | sed -n 2p)
        touch stop
        wait "$writer"
        blocks=$(tail -n 1 written)
        case $line in
            *"	tags written"*) tagged=$((tagged + 1)); [ -n "${VERBOSE:-}" ] && echo "trial $trial ($kind): $line" ;;
            *"open in another program"* | *"file changed while"*) refused=$((refused + 1)) ;;
            *) other=$((other + 1)); echo "trial $trial ($kind): $out" ;;
        esac
        # Every block appended must be in the file, in order, at its end.
        missing=$(/usr/bin/python3 -c "
import sys
data = open(sys.argv[1], 'rb').read()
blocks = int(sys.argv[2])
want = b''.join(bytes([i % 251]) * 1000 for i in range(blocks))
# How much of what was appended the file ends with, byte by byte from the end.
have = 0
while have < len(want) and have < len(data) and data[-1 - have] == want[-1 - have]:
    have += 1
print(len(want) - have)
" a.mp3 "$blocks")
        if [ "$missing" -gt 0 ]; then
            lost_trials=$((lost_trials + 1))
            lost_bytes=$((lost_bytes + missing))
            echo "trial $trial ($kind): $missing of $((blocks * 1000)) appended bytes missing; $line"
        fi
    done
    echo "$kind writer: $TRIALS trials, $tagged tagged, $refused refused, $other other, $lost_trials lost bytes ($lost_bytes bytes)"
    total_lost=$((total_lost + lost_bytes))
done
[ "$total_lost" -eq 0 ]
