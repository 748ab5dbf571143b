#!/bin/sh
# The tempo and key in use against the truth, names and tags stripped: for the drum loops
# tests/tools/make_tempo_clips.py makes (seeds 2323, 7, 99 by default), the keyed loops
# tests/tools/make_key_clips.py makes (seeds 4711, 11) and, when given, a folder of labelled real
# clips (AUDIO-FOLDER with a tab-separated LABELS file holding at least "file" and "bpm", and "key"
# where one is known). Prints each set's tempo_eval.py report (its groups, the key line), then one
# table: tempo in use within 4 %, also x2, x1/2, x3, x1/3, wrong tempos marked reliable, key in use
# exact, wrong keys marked reliable. Not part of the tests.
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
key_seeds="4711 11"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
eval_set() { # NAME FOLDER [LABELS]: the report, its table row kept for the end
    name=$1
    shift
    /usr/bin/python3 "$root/tests/tools/tempo_eval.py" "$cli" "$@" --neutral "--row=$name" >"$tmp/report"
    sed '$d' "$tmp/report"
    tail -n 1 "$tmp/report" >>"$tmp/table"
}
: >"$tmp/table"
for seed in $seeds; do
    /usr/bin/python3 "$root/tests/tools/make_tempo_clips.py" "$tmp/clips_$seed" --seed="$seed"
    echo "== generated drum loops, seed $seed"
    eval_set "generated drum loops, seed $seed" "$tmp/clips_$seed"
done
for seed in $key_seeds; do
    /usr/bin/python3 "$root/tests/tools/make_key_clips.py" "$tmp/keys_$seed" --seed="$seed"
    # The named and tagged copies are the same audio: stripped, they would count twice.
    awk -F '\t' 'NR == 1 || ($5 == 0 && $6 == 0)' "$tmp/keys_$seed/labels.tsv" >"$tmp/keys_$seed/plain.tsv"
    echo "== generated keyed loops, seed $seed"
    eval_set "generated keyed loops, seed $seed" "$tmp/keys_$seed" "$tmp/keys_$seed/plain.tsv"
done
if [ -n "$real" ]; then
    echo "== $real"
    eval_set "$(basename "$(dirname "$(cd "$real" && pwd)")")/$(basename "$real")" "$real" "$labels"
fi
echo
echo "== names and tags stripped: tempo in use, key in use"
/usr/bin/python3 "$root/tests/tools/tempo_eval.py" --row=
cat "$tmp/table"
