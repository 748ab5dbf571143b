#!/usr/bin/env bash
# Times the command-line analyser: one 10-minute 44.1 kHz stereo WAV end to end, and a batch of
# twenty one-minute files with -j 1 and with -j 2, side by side.
# Usage: bench/cli_bench.sh [PATH-TO-CLI]   (default: build/release/bin/tandro-lab-lite-cli)
set -eu
cd "$(dirname "$0")/.."
CLI=${1:-build/release/bin/tandro-lab-lite-cli}
if [ ! -x "$CLI" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDRO_BUILD_TESTS=OFF >/dev/null
    cmake --build build/release --target tandro-lab-lite-cli >/dev/null
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Music-like material: a chord with a pulse, so every stage of the analysis has work to do.
sox -n -r 44100 -c 2 -b 16 "$WORK/long.wav" synth 600 sine 220 sine 277 tremolo 2 90 vol 0.4
for i in $(seq -w 1 20); do
    sox -n -r 44100 -c 2 -b 16 "$WORK/short_$i.wav" synth 60 sine $((200 + 10#$i * 7)) sine 330 tremolo 2.$i 80 vol 0.4
done

seconds() { # seconds COMMAND...: wall time of one run, best of three
    local best=
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >/dev/null
        t1=$(date +%s.%N)
        local t
        t=$(echo "$t1 - $t0" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" -eq 1 ]; then best=$t; fi
    done
    printf '%.3f' "$best"
}

long=$(seconds "$CLI" analyze --no-cache "$WORK/long.wav")
j1=$(seconds "$CLI" analyze --no-cache -j 1 "$WORK"/short_*.wav)
j2=$(seconds "$CLI" analyze --no-cache -j 2 "$WORK"/short_*.wav)
printf '%-44s %8s s\n' "analyze, one 10-minute 44.1 kHz stereo WAV" "$long"
printf '%-44s %8s s\n' "analyze -j 1, twenty one-minute WAVs" "$j1"
printf '%-44s %8s s\n' "analyze -j 2, twenty one-minute WAVs" "$j2"
printf '%-44s %8s x\n' "speed-up of -j 2 over -j 1" "$(echo "scale=2; $j1 / $j2" | bc)"
