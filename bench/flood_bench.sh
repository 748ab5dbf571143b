#!/bin/sh
# A busy user and hostile files, in one run:
#  - ten load requests for one slot in a row against one load (ten 3-minute clips);
#  - the engine destroyed mid-decode of a 10-minute 44.1 kHz stereo clip in every format, 5 times;
#  - 1.5 GB sparse non-audio files refused by the analysis job: time and extra peak memory,
#    each in a fresh process, 5 times: median time, largest memory.
# Usage: bench/flood_bench.sh   Needs: sox, flac, lame, vorbis-tools, and a Release build of
# bench/flood_bench (set TANDRO_BUILD to its build dir; default build/release).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TANDRO_BUILD:-$root/build/release}
prog="$build/bench/flood_bench"
[ -x "$prog" ] || { echo "build flood_bench first (cmake --build $build --target flood_bench)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "making clips in $tmp ..."
i=0
while [ $i -lt 10 ]; do
    # Ten different clips: a pulse at a different tempo over a different tone each.
    sox -D -n -r 44100 -c 2 -b 16 "$tmp/clip$i.wav" synth 180 pinknoise sine $((200 + 20 * i)) \
        remix 1v0.3,2v0.2 1v0.2,2v0.3 tremolo $((2 + i % 3)) 60 gain -3
    i=$((i + 1))
done
sox -D -n -r 44100 -c 2 -b 16 "$tmp/long.wav" synth 600 pinknoise sine 220 \
    remix 1v0.3,2v0.2 1v0.2,2v0.3 gain -3
sox "$tmp/long.wav" "$tmp/long.aiff"
flac -s -f "$tmp/long.wav" -o "$tmp/long.flac"
lame --quiet -b 192 "$tmp/long.wav" "$tmp/long.mp3"
oggenc -Q -q 5 "$tmp/long.wav" -o "$tmp/long.ogg"

# Non-audio files of 1.5 GB, all but their first bytes a hole.
junk() { # NAME HEADER-PRINTF-FORMAT
    # shellcheck disable=SC2059 # the header is written as a format of octal escapes
    printf "$2" >"$tmp/$1"
    truncate -s 1500M "$tmp/$1"
}
junk junk.bin '\177ELF\002\001\001\000\023\067\300\336\132\245\017\360'
junk riff_zero_chunks.wav 'RIFF\000\000\000\000WAVE'
junk form_zero_chunks.aiff 'FORM\000\000\000\000AIFF'
junk oggs_junk.ogg 'OggS\000\002\000\000\000\000\000\000\000\000\001\002\003\004'
junk id3_junk.mp3 'ID3\003\000\000\000\000\000\000'
cat "$tmp"/clip*.wav "$tmp"/long.* >/dev/null   # every clip in the page cache before timing

echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
echo
clips=""
i=0
while [ $i -lt 10 ]; do clips="$clips $tmp/clip$i.wav"; i=$((i + 1)); done
# shellcheck disable=SC2086
"$prog" flood $clips
echo
"$prog" unload "$tmp/long.wav" "$tmp/long.aiff" "$tmp/long.flac" "$tmp/long.mp3" "$tmp/long.ogg"
echo
printf '%-34s %10s %10s %7s  %s\n' "non-audio file (1.5 GB), 5 runs" median_ms max_MB outcome "message   (targets: <=50 ms, <=10 MB)"
status=0
for f in junk.bin riff_zero_chunks.wav form_zero_chunks.aiff oggs_junk.ogg id3_junk.mp3; do
    # A fresh process each run, so the peak memory is this file's alone.
    : >"$tmp/runs"
    i=0
    while [ $i -lt 5 ]; do
        "$prog" junk "$tmp/$f" >>"$tmp/runs" || status=1
        i=$((i + 1))
    done
    sort -n -k 2 "$tmp/runs" | awk -v max="$(sort -n -k 3 "$tmp/runs" | tail -n 1 | awk '{print $3}')" \
        'NR == 3 { $3 = max; printf "%-34s %10s %10s %7s ", $1, $2, $3, $4; $1 = $2 = $3 = $4 = ""; sub(/^ +/, ""); print " " $0 }'
done
exit $status
