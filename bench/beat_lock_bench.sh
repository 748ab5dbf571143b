#!/usr/bin/env bash
# How close to a perfect lock the pair plays real loops in a real host: the LV2 plug-in in jalv on a
# JACK dummy server (48 kHz, 256-frame blocks) under our own timebase master at HOST-BPM 4/4.
# Every loop of the development set whose first strong onset is its start (a hit at 0 s) plays, two
# to a session (one in each channel, made mono); the recording's strong onsets (aubio) are measured
# against where the loop's own onsets land under a perfect lock (the clip's 0 s on the host's bar
# line, its beats on the host's, repeating every whole bar of the clip at the named tempo).
# Then a held pad at host 100 BPM gives the bar-line click ratio (largest |second difference| near a
# bar line over the median near the other beats).
# Usage: bench/beat_lock_bench.sh [BUILD-DIR] [HOST-BPM] [ENGINE 0 faster | 1 finer]
#   (defaults: build/release, 124, 0). Needs a build with the plug-in and the host tests.
set -u
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build/release}
HOST_BPM=${2:-124}
export ENGINE=${3:-0}
REALDEV=${REALDEV:-$ROOT/../../shared/realdev}
[ -d "$REALDEV/audio" ] || REALDEV=/work/shared/realdev
LV2_DIR=$(readlink -f "$BUILD/lv2")
MASTER=$(readlink -f "$BUILD/tests/hosts/tandro-timebase-master")
[ -x "$MASTER" ] && [ -d "$LV2_DIR" ] || { echo "build $BUILD with -DTANDRO_HOST_TESTS=ON first"; exit 1; }
HERE=$ROOT/tests/hosts
CLIPS="/usr/bin/python3 $HERE/lock_clips.py"
. "$ROOT/tests/standalone/session_env.sh"
. "$HERE/lock_session.sh"
start_session_env || exit 1
trap 'stop_hosts; stop_session_env' EXIT
fail() { echo "FAIL: $*"; for f in jalv master; do echo "--- $f"; cat "$WORK/$f.log" 2>/dev/null; done; exit 1; }

# The loops with a hit at 0 s: mono copies (outside the project, removed at the end) named as the
# source, so that the name still gives the tempo; their strong onsets in host beats for the lock.
n=0
: >"$WORK/loops.txt"
while IFS=$'\t' read -r file bpm _; do
    [ "$file" = file ] && continue
    src=$REALDEV/audio/$file
    [ -f "$src" ] || continue
    n=$((n + 1))
    name=${file%.*}.wav
    mono=$WORK/$n/mono.wav
    mkdir -p "$WORK/$n/L" "$WORK/$n/R"
    sox "$src" -b 16 "$mono" remix - 2>/dev/null || continue
    sox "$mono" "$WORK/$n/L/$name" remix 1 0 && sox "$mono" "$WORK/$n/R/$name" remix 0 1 || continue
    aubioonset -i "$mono" -H 64 -B 512 >"$WORK/$n/onsets.txt" 2>/dev/null || continue
    /usr/bin/python3 - "$mono" "$WORK/$n/onsets.txt" "$bpm" "$HOST_BPM" "$name" >"$WORK/$n/hits.tsv" <<'PY' || continue
import math, sys, wave
import numpy as np
path, onsets, bpm, host = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
with wave.open(path) as w:
    rate = w.getframerate()
    x = np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(float) / 32768
times = [float(l.split()[0]) for l in open(onsets) if l.strip()]
peaks = [np.max(np.abs(x[int(t * rate):int(t * rate) + int(0.03 * rate)]), initial=0) for t in times]
if not times or max(peaks) <= 0:
    sys.exit(1)
# A hit at 0 s: the first onset within 20 ms of the start, and strong.
if times[0] > 0.020 or peaks[0] < 0.4 * max(peaks):
    sys.exit(1)
# The player's octave: the tempo ratio folded into 0.75..1.5.
q = host / bpm
while q < 0.75: q *= 2
while q > 1.5: q *= 0.5
scale = 2 ** round(math.log2(bpm * q / host))
beats = len(x) / rate * bpm / 60
whole = math.floor(beats + 0.1)
loop = whole // 4 * 4 if whole >= 4 else whole
name = sys.argv[5]
print(f"#loop\t{loop / scale}")
for t, p in zip(times, peaks):
    b = t * bpm / 60
    if b < loop - 0.05:
        print(f"{name}\t{b / scale}\t{p}")
PY
    echo "$n $name" >>"$WORK/loops.txt"
done <"$REALDEV/truth.tsv"
echo "$(wc -l <"$WORK/loops.txt") loops with a hit at 0 s, host $HOST_BPM BPM 4/4, engine $ENGINE"

# measure N CHANNEL REC: the mean |error| of one loop's recording, in ms, on stdout's last line.
measure() {
    local dir=$WORK/$1 clip loop
    clip=$(basename "$(ls "$dir"/L/*.wav)")
    loop=$(awk -F'\t' '$1 == "#loop" { print $2 }' "$dir/hits.tsv")
    sox "$3" "$WORK/ch.wav" remix $(($2 + 1))
    aubioonset -i "$WORK/ch.wav" -H 64 -B 512 >"$WORK/rec-onsets.txt"
    # The detector's own lateness cancels: the lock's places come from its onsets in the source.
    $CLIPS onsets "$3" "$2" "$loop" "$dir/hits.tsv" "$clip" "$WORK/rec-onsets.txt" 4 0 1000 | tee -a "$WORK/report.txt"
}

# PAD_ONLY=1 skips the loops.
[ "${PAD_ONLY:-0}" = 1 ] && : >"$WORK/loops.txt"
: >"$WORK/report.txt"
mapfile -t loops <"$WORK/loops.txt"
for ((i = 0; i < ${#loops[@]}; i += 2)); do
    read -r na a <<<"${loops[i]}"
    b=
    [ $((i + 1)) -lt ${#loops[@]} ] && read -r nb b <<<"${loops[i + 1]}"
    # One in each channel.
    set -- "$WORK/$na/L/$a"
    [ -n "$b" ] && set -- "$WORK/$na/L/$a" "$WORK/$nb/R/$b"
    rm -rf "$WORK/state"
    state_with "$WORK/state" "$@"
    start_hosts "$WORK/state" "$HOST_BPM" 4 4
    record "pair$i" 12
    stop_hosts
    measure "$na" 0 "$WORK/pair$i.wav"
    [ -n "$b" ] && measure "$nb" 1 "$WORK/pair$i.wav"
done
# A loop whose recording shows far more or fewer strong onsets than its hits (a melody, a pad)
# gives the detector's noise, not the lock's: it is listed but left out of the mean.
awk '/mean \|error\|/ { for (i = 1; i <= NF; ++i) { if ($i == "|error|") e = $(i + 1); if ($i == "strong" && $(i + 1) == "onsets") f = $(i - 1); if ($i == "(about") x = $(i + 1) }
                         if (f >= 0.5 * x && f <= 2 * x) { s += e; n++ } else left++ }
     END { if (n) printf "mean over %d loops: %.1f ms (%d left out)\n", n, s / n, left }' "$WORK/report.txt"

mkdir -p "$WORK/pad"
/usr/bin/python3 "$HERE/lock_clips.py" make "$WORK/pad" >/dev/null
rm -rf "$WORK/state"
state_with "$WORK/state" "$WORK/pad/pad 120bpm.wav"
start_hosts "$WORK/state" 100 4 4
record pad 30
stop_hosts
echo -n "pad at host 100 BPM 4/4, 30 s: "
$CLIPS bars "$WORK/pad.wav" 0 4 1000
