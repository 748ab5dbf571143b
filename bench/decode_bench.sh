#!/bin/sh
# Decoding speed and peak memory of loadClip against the reference
# command-line decoders, on 10-minute 44.1 kHz stereo files made here.
# Usage: bench/decode_bench.sh [RUNS]   (best of RUNS each, alternating; default 3)
# Needs: sox, flac, lame, mpg123, vorbis-tools, time (/usr/bin/time), and a
# build of tools/decode_clip (set TANDRO_BUILD to its build dir; default build/).
set -eu
runs=${1:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TANDRO_BUILD:-$root/build}
decode="$build/tools/decode_clip"
[ -x "$decode" ] || { echo "build decode_clip first (ninja -C $build decode_clip)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "making 10-minute test files in $tmp ..."
# Music-like material: two tones under pink noise, different on each side.
sox -D -n -r 44100 -c 2 -b 16 "$tmp/src.wav" synth 600 pinknoise sine 220 \
    remix 1v0.3,2v0.2 1v0.2,2v0.3 gain -3
flac -s -f "$tmp/src.wav" -o "$tmp/clip.flac"
lame --quiet -b 192 "$tmp/src.wav" "$tmp/clip.mp3"
oggenc -Q -q 5 "$tmp/src.wav" -o "$tmp/clip.ogg"

# best_pair OURS REF: "ours_s ours_kB ref_s ref_kB", the fastest of $runs
# runs each, alternating the two so that both see the same machine load.
best_pair() {
    ours_best=""
    ref_best=""
    i=0
    while [ $i -lt "$runs" ]; do
        /usr/bin/time -o "$tmp/t" -f '%e %M' sh -c "$1" >/dev/null
        ours_best=$(faster "$(tail -n 1 "$tmp/t")" "$ours_best")
        /usr/bin/time -o "$tmp/t" -f '%e %M' sh -c "$2" >/dev/null
        ref_best=$(faster "$(tail -n 1 "$tmp/t")" "$ref_best")
        i=$((i + 1))
    done
    echo "$ours_best $ref_best"
}

# faster LINE BEST: whichever "seconds kB" line took less time.
faster() {
    if [ -z "$2" ] || [ "$(echo "$1 $2" | awk '{print ($1 < $3)}')" = 1 ]; then echo "$1"; else echo "$2"; fi
}

frames=26460000
budget_extra=$((frames * 2 * 4 * 2))
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
printf '%-6s %10s %10s %10s %10s %7s %12s\n' format ours_s ours_MB ref_s ref_MB ratio budget_MB
for fmt in flac mp3 ogg; do
    file="$tmp/clip.$fmt"
    case $fmt in
    flac) ref="flac -s -d -c '$file' > /dev/null" ;;
    mp3) ref="mpg123 -q -s '$file' > /dev/null" ;;
    ogg) ref="oggdec -Q -o /dev/null '$file'" ;;
    esac
    "$decode" "$file" >"$tmp/out" || { echo "decode_clip failed on $fmt" >&2; exit 1; }
    pair=$(best_pair "'$decode' '$file'" "$ref")
    size=$(wc -c <"$file")
    echo "$fmt $pair $size $budget_extra" | awk '{
        printf "%-6s %10.2f %10.1f %10.2f %10.1f %7.2f %12.1f\n", $1, $2, $3 / 1024, $4, $5 / 1024,
            ($4 > 0 ? $2 / $4 : 0), ($6 + $7) / 1048576 }'
    echo "       ($(cat "$tmp/out"))"
done
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "ratio = ours / reference (target <= 1.2); budget = file image + 2 x decoded size"
