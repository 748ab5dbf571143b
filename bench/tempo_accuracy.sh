#!/bin/sh
# The tempo in use against the truth, names and tags stripped: for the drum clips
# tests/tools/make_tempo_clips.py makes (seeds 2323, 7, 99 by default) and, when given, for a
# folder of labelled real clips (AUDIO-FOLDER with a tab-separated LABELS file holding at least
# "file" and "bpm"). Prints, per set: the share within 4 % of the truth, also of x1/3, x1/2, x2, x3,
# and how many wrong tempos were marked reliable, then tempo_eval.py's groups. Not part of the tests.
# Usage: bench/tempo_accuracy.sh [PATH-TO-CLI] [AUDIO-FOLDER LABELS] [SEED...]
#   e.g. bench/tempo_accuracy.sh build/release/bin/tandro-lab-lite-cli ../shared/realdev/audio ../shared/realdev/truth.tsv
# Needs: /usr/bin/python3 with numpy and mutagen, sox, lame, flac, oggenc.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/release/bin/tandro-lab-lite-cli}
[ -x "$cli" ] || { echo "build the command-line tool first (cmake --build build/release --target tandro-lab-lite-cli)" >&2; exit 1; }
shift $(( $# > 0 ? 1 : 0 ))
real=""
labels=""
if [ $# -ge 2 ] && [ -d "$1" ]; then
    real=$1
    labels=$2
    shift 2
fi
seeds=${*:-2323 7 99}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for seed in $seeds; do
    /usr/bin/python3 "$root/tests/tools/make_tempo_clips.py" "$tmp/clips_$seed" --seed="$seed"
    echo "== generated clips, seed $seed"
    /usr/bin/python3 "$root/tests/tools/tempo_eval.py" "$cli" "$tmp/clips_$seed" --neutral
done
if [ -n "$real" ]; then
    echo "== $real"
    /usr/bin/python3 "$root/tests/tools/tempo_eval.py" "$cli" "$real" "$labels" --neutral
fi
