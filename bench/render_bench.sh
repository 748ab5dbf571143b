#!/usr/bin/env bash
# "render" against Debian's rubberband program doing the same stretch and shift with the same
# engine on the same files, plus our analysis of each clip; then peak memory. All figures from
# one run, side by side. CPU time is user + system of the whole process, every thread counted.
# Usage: bench/render_bench.sh [PATH-TO-CLI] [SECONDS]   (defaults: build/release/bin/..., 600)
set -eu
cd "$(dirname "$0")/.."
CLI=${1:-build/release/bin/tandro-lab-lite-cli}
SECS=${2:-600}
if [ ! -x "$CLI" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDRO_BUILD_TESTS=OFF >/dev/null
    cmake --build build/release --target tandro-lab-lite-cli >/dev/null
fi
CLI=$(realpath "$CLI")
command -v rubberband >/dev/null || { echo "needs rubberband (Debian package rubberband-cli)"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# clip OUT BPM SECONDS ROOT-HZ THIRD-HZ FIFTH-HZ: clicks over a chord of harmonic-rich tones,
# 44.1 kHz 16-bit stereo, peaks well below full scale so no program has to redo a pass.
clip() {
    local out=$1 bpm=$2 secs=$3 beat repeats
    beat=$(awk -v b="$bpm" 'BEGIN { printf "%.6f", 60 / b - 0.03 }')
    repeats=$(awk -v b="$bpm" -v s="$secs" 'BEGIN { printf "%d", s * b / 60 }')
    sox -n -r 44100 -c 1 click0.wav synth 0.03 sine 1800 fade 0 0.03 0.025 pad 0 "$beat" repeat "$repeats"
    sox click0.wav click.wav pad 0.2 0
    sox -n -r 44100 -c 1 chord.wav synth "$secs" triangle "$(awk -v f="$4" 'BEGIN { print f / 2 }')" \
        triangle "$4" triangle "$5" triangle "$6" channels 1
    sox -m -v 0.5 click.wav -v 0.2 chord.wav -c 2 -b 16 "$out" trim 0 "$secs"
    rm -f click0.wav click.wav chord.wav
}
clip a.wav 120 "$SECS" 220 261.63 329.63
clip b.wav 100 "$SECS" 261.63 329.63 392
sox b.wav short.wav trim 0 10
flac -s -o a.flac a.wav
mkdir out

# run NAME COMMAND...: CPU seconds, wall seconds and peak resident KB into NAME_cpu, _wall, _kb.
run() {
    local name=$1; shift
    /usr/bin/time -f '%U %S %e %M' -o time.txt "$@" >"$name.out" 2>/dev/null
    read -r user sys wall kb <time.txt
    printf -v "${name}_cpu" '%.2f' "$(echo "$user + $sys" | bc)"
    printf -v "${name}_wall" '%.2f' "$wall"
    printf -v "${name}_kb" '%d' "$kb"
}
field() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"; }

run ana_a "$CLI" analyze --no-cache a.wav
run ana_b "$CLI" analyze --no-cache b.wav
printf '%s-second clips, 44.1 kHz 16-bit stereo WAV; CPU = user + system seconds\n\n' "$SECS"
for engine in finer faster; do
    flag=$([ "$engine" = finer ] && echo -3 || echo -2)
    run ours "$CLI" render --force --json --no-trim --engine "$engine" --out out a.wav b.wav
    for s in 0 1; do
        ratio=$(field ours.out "d['plan']['clips'][$s]['ratio']")
        shift_st=$(field ours.out "d['plan']['clips'][$s]['shift']")
        time_ratio=$(echo "scale=8; 1 / $ratio" | bc)
        in=$([ "$s" = 0 ] && echo a.wav || echo b.wav)
        run "rb_$s" rubberband -q "$flag" -F -t "$time_ratio" -p "$shift_st" "$in" "rb_$s.wav"
    done
    peer=$(echo "$rb_0_cpu + $ana_a_cpu + $rb_1_cpu + $ana_b_cpu" | bc)
    printf 'engine %s\n' "$engine"
    printf '  %-40s %9s %9s %9s\n' "" "rubberband" "analysis" "sum"
    printf '  %-40s %9s %9s %9s\n' "clip A (CPU s)" "$rb_0_cpu" "$ana_a_cpu" "$(echo "$rb_0_cpu + $ana_a_cpu" | bc)"
    printf '  %-40s %9s %9s %9s\n' "clip B (CPU s)" "$rb_1_cpu" "$ana_b_cpu" "$(echo "$rb_1_cpu + $ana_b_cpu" | bc)"
    printf '  %-40s %9s\n' "render A B, both clips (CPU s)" "$ours_cpu"
    printf '  %-40s %9s x  (limit 1.15)\n' "render / (rubberband + analysis)" "$(echo "scale=3; $ours_cpu / $peer" | bc)"
    printf '  %-40s %9s s  (rubberband A then B: %s s)\n' "render wall time, clips in parallel" "$ours_wall" \
        "$(echo "$rb_0_wall + $rb_1_wall" | bc)"
    printf '  %-40s %9s KB (rubberband: %s KB)\n\n' "render peak memory" "$ours_kb" "$rb_0_kb"
done

# Peak memory for one 10-minute clip (the other a 10-second one), against the decoded size.
frames=$(soxi -s a.wav)
decoded_kb=$(( (frames + $(soxi -s short.wav)) * 8 / 1024 ))
run mem_wav "$CLI" render --force --out out a.wav short.wav
run mem_flac "$CLI" render --force --out out a.flac short.wav
run mem_pair "$CLI" render --force --out out a.wav b.wav
pair_kb=$(( (frames + $(soxi -s b.wav)) * 8 / 1024 ))
printf 'peak memory, default engine (decoded size = frames x 2 channels x 4 bytes)\n'
printf '  %-40s %9s KB  decoded %9s KB  %s x  (limit 1.5)\n' "render a.wav + 10 s clip" "$mem_wav_kb" "$decoded_kb" \
    "$(echo "scale=3; $mem_wav_kb / $decoded_kb" | bc)"
printf '  %-40s %9s KB  decoded %9s KB  %s x\n' "render a.flac + 10 s clip" "$mem_flac_kb" "$decoded_kb" \
    "$(echo "scale=3; $mem_flac_kb / $decoded_kb" | bc)"
printf '  %-40s %9s KB  decoded %9s KB  %s x\n' "render a.wav + b.wav" "$mem_pair_kb" "$pair_kb" \
    "$(echo "scale=3; $mem_pair_kb / $pair_kb" | bc)"
printf '  %-40s %9s KB  (loading and analysing alone)\n' "analyze a.wav" "$ana_a_kb"
