#!/usr/bin/env bash
# What the analysis cache saves: `analyze` over a folder of N short generated clips, first with
# an empty cache, then again over the unchanged folder; the second run's time as a share of the
# first's, and whether the two outputs are byte for byte the same.
# Usage: bench/cache_bench.sh [FILES] [PATH-TO-CLI]   (default 1000, build/release/bin/...)
set -eu
FILES=${1:-1000}
CLI=${2:-build/release/bin/tandro-lab-lite-cli}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CACHE_HOME="$WORK/xdg"

# Five seconds of a tone over clicks; pitch and click spacing vary from file to file.
mkdir -p "$WORK/lib"
for ((i = 0; i < 20; i++)); do
    sox -n -r 44100 -c 1 -b 16 "$WORK/tone.wav" synth 5 sine $((200 + i * 17)) vol 0.3
    sox -n -r 44100 -c 1 -b 16 "$WORK/click.wav" synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 "0.$((30 + i))" repeat 12
    sox -m "$WORK/tone.wav" "$WORK/click.wav" -c 2 "$WORK/seed_$i.wav" trim 0 5
done
for ((i = 0; i < FILES; i++)); do
    cp "$WORK/seed_$((i % 20)).wav" "$WORK/lib/clip_$(printf '%05d' "$i").wav"
done

seconds() { # seconds OUT-FILE COMMAND...: runs COMMAND with its output in OUT-FILE, prints the wall time
    local out=$1
    shift
    local start end
    start=$(date +%s.%N)
    "$@" >"$out" 2>>"$WORK/err"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
first=$(seconds "$WORK/first.txt" "$CLI" analyze --verbose -j 2 "$WORK/lib")
second=$(seconds "$WORK/second.txt" "$CLI" analyze --verbose -j 2 "$WORK/lib")
json_first=$("$CLI" analyze --no-cache --json -j 2 "$WORK/lib")
json_second=$("$CLI" analyze --json -j 2 "$WORK/lib")
printf '%-52s %8s s\n' "analyze, $FILES five-second WAVs, empty cache" "$first"
printf '%-52s %8s s\n' "analyze, the same folder unchanged, from the cache" "$second"
printf '%-52s %8s %%\n' "second run as a share of the first" "$(echo "scale=2; 100 * $second / $first" | bc)"
sed 's/^tandro-lab-lite-cli: /  /' "$WORK/err"
cmp -s "$WORK/first.txt" "$WORK/second.txt" && echo "text output byte for byte the same" || echo "TEXT OUTPUT DIFFERS"
[ "$json_first" = "$json_second" ] && echo "JSON output byte for byte the same" || echo "JSON OUTPUT DIFFERS"
