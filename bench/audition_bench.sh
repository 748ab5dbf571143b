#!/usr/bin/env bash
# Audition's cost: two 10-minute clips (clicks over a chord, 44.1 kHz stereo) played by the
# plug-in object in 256-frame blocks at 48 kHz, for audition off and each engine, and the memory
# the voices hold against the clips' decoded size. All figures from one run. Worst blocks are given
# as the code's (each block measured several times in the same state, the median taken) and raw,
# with how much the machine spread meanwhile and its load average: on a busy shared machine the raw
# worst blocks are mostly the machine's.
# Usage: bench/audition_bench.sh [BUILD-DIR] [SECONDS-PLAYED]   (defaults: build/release, 60)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build/release}
PLAYED=${2:-60}
if [ ! -x "$BUILD/bench/audition_bench" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDRO_BUILD_BENCH=ON >/dev/null
    cmake --build "$BUILD" --target audition_bench >/dev/null
fi
BENCH=$(realpath "$BUILD/bench/audition_bench")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# clip OUT BPM SECONDS ROOT-HZ THIRD-HZ FIFTH-HZ
clip() {
    local out=$1 bpm=$2 secs=$3 beat repeats
    beat=$(awk -v b="$bpm" 'BEGIN { printf "%.6f", 60 / b - 0.03 }')
    repeats=$(awk -v b="$bpm" -v s="$secs" 'BEGIN { printf "%d", s * b / 60 }')
    sox -n -r 44100 -c 1 click0.wav synth 0.03 sine 1800 fade 0 0.03 0.025 pad 0 "$beat" repeat "$repeats"
    sox click0.wav click.wav pad 0.2 0
    sox -n -r 44100 -c 1 chord.wav synth "$secs" triangle "$4" triangle "$5" triangle "$6" channels 1
    sox -m -v 0.5 click.wav -v 0.2 chord.wav -c 2 -b 16 "$out" trim 0 "$secs"
    rm -f click0.wav click.wav chord.wav
}
clip a.wav 124 600 220 261.63 329.63
clip b.wav 98 600 261.63 329.63 392
frames() { soxi -s "$1"; }
decoded=$(( ($(frames a.wav) + $(frames b.wav)) * 2 * 4 ))
echo "two 10-minute clips, decoded size $(awk -v b="$decoded" 'BEGIN { printf "%.1f", b / 1048576 }') MB"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BENCH" a.wav b.wav "$PLAYED"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
