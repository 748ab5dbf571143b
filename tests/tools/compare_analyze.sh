#!/usr/bin/env bash
# Runs two builds of the command-line analyser over the same corpus and compares every analysis
# field of every output line, text and JSON: the fixtures plus generated clips in every format, at
# several rates and lengths, with damaged and lying files. A change to decoding or analysis must
# leave all of them identical.
# Usage: compare_analyze.sh OLD-CLI NEW-CLI   (needs sox, flac, lame, oggenc)
set -u
OLD=$(realpath "$1")
NEW=$(realpath "$2")
cd "$(dirname "$0")/../.."
FIXTURES=$PWD/tests/fixtures
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The analysis cache stays in this run's folder, never the user's.
export XDG_CACHE_HOME="$WORK/cache"
cd "$WORK"

# clip NAME SECONDS RATE CHANNELS: a pulsing chord, slightly sharp, so every stage has work.
clip() {
    sox -n -r "$3" -c "$4" -b 16 "$1" synth "$2" sine 221.5 sine 279 sine 331.8 tremolo 2.2 85 vol 0.4
}
clip a44.wav 30 44100 2
clip a48.wav 20 48000 2
clip a22.wav 25 22050 1
clip a8.wav 15 8000 2
clip long44.wav 100 44100 2
# Long enough to be analysed in two halves at once, at other rates and with one channel.
clip long48.wav 60 48000 1
clip long22.wav 90 22050 2
# Silence around the middle, where the halves meet.
sox long44.wav gap_a.wav trim 0 45 pad 0 10
sox long44.wav gap_b.wav trim 55
sox gap_a.wav gap_b.wav long44_gap.wav
rm gap_a.wav gap_b.wav
clip short.wav 0.15 44100 2
sox a44.wav -b 24 a44_24.wav
sox a44.wav -b 8 a44_8.wav
sox a44.wav -e floating-point -b 32 a44_f32.wav
sox a48.wav -e floating-point -b 64 a48_f64.wav
sox a44.wav a44.aiff
sox a48.wav -e signed -b 24 a48_24.aiff
sox a44.wav -t aifc -e floating-point -b 32 a44_fl32.aifc
for f in a44 a48 a22 a8 long44 long48 long22 long44_gap; do
    flac -s -f -o "$f.flac" "$f.wav"
    oggenc -Q -o "$f.ogg" "$f.wav"
done
for f in a44 a48 a22 long44 long48 long22 long44_gap; do
    lame --quiet "$f.wav" "$f.mp3"
done
lame --quiet -V 4 a44.wav a44_vbr.mp3
# Cut files: headers that state more than the stream holds.
for f in a44.flac long44.flac a44.ogg long44.ogg a44.mp3 long44.mp3 a44.wav long44.wav a44.aiff; do
    size=$(stat -c %s "$f")
    head -c $((size * 2 / 5)) "$f" > "cut_$f"
done
# Cut past the middle: the first half is whole, the second is not.
for f in long44.flac long44.ogg long44.mp3 long44.wav; do
    size=$(stat -c %s "$f")
    head -c $((size * 4 / 5)) "$f" > "cut_late_$f"
done
head -c 100000 /dev/urandom > junk.bin
: > empty.wav
printf 'plain text\n' > notes.txt
cp "$FIXTURES"/* .
rm -f make_fixtures.sh

# The first beat joined the JSON after the rest: a build without it still has to agree on every
# other field, so it is left out of both sides (in the text too: it follows the tempo in use and,
# on longer clips, its tracked beats). The tempo in use, where it came from and whether it
# is sure are chosen after the analysis from the file's tags, name and length, so they are left
# out too (text: the tempo, reliability and source columns), and so are the key in use, its source
# and reliability (the analysis's own key is compared in their place; the wheel notations, which
# follow from key and mode, are left out): what must agree is the analysis itself, detectedBpm,
# the phase and the key (the tracked beats' tempo range and a stated tempo kept out belong to the
# tempo in use). tempo_in_use() counts the clips whose tempo in use
# differs, for the record.
analyze() { # analyze CLI ARGS...
    local cli=$1
    shift
    # Each run analyses afresh: a build with a cache must not answer from it.
    "$cli" analyze --help | grep -q -- --no-cache && set -- --no-cache "$@"
    "$cli" analyze "$@" 2>&1 | sed -E 's/,"firstBeatSec":[-0-9.]*//; s/"bpm":[-0-9.]*,("bpmSource":"[a-z]*",)?//;
        s/,"tempoReliable":(true|false)//; s/,"bpmRange":\[[-0-9.,]*\]//; s/,"statedBpmKeptOut":[-0-9.]*//;
        s/,"camelot":"[^"]*"//; s/,"openKey":"[^"]*"//;
        s/"keyRoot":[0-9]+,"key":"[^"]*","mode":"[^"]*","keySource":"[a-z]*","keyReliable":(true|false),//;
        s/"detectedKeyRoot":/"keyRoot":/; s/"detectedKey":/"key":/; s/"detectedMode":/"mode":/;
        /the stated tempo .* is another count of the bars/d' |
        awk -F'\t' 'BEGIN { OFS = "\t" } NF >= 10 { print $1, $10, $6; next } NF >= 6 { print $1, $5, $6; next } { print }'
}
tempo_in_use() { # tempo_in_use CLI FILES...: the tempo in use and its verdict, one line per file
    local cli=$1
    shift
    "$cli" analyze --help | grep -q -- --no-cache && set -- --no-cache "$@"
    "$cli" analyze -j 2 "$@" 2>&1 | awk -F'\t' 'NF >= 6 { print $1, $2, $3; next } { print }'
}

files=$(ls | sort)
fails=0
for mode in "" "--json"; do
    for f in $files; do
        # shellcheck disable=SC2086
        old=$(analyze "$OLD" -j 1 $mode "$f")
        # shellcheck disable=SC2086
        new=$(analyze "$NEW" -j 1 $mode "$f")
        if [ "$old" != "$new" ]; then
            echo "DIFFERENT ($mode) $f"
            echo "  old: $old"
            echo "  new: $new"
            fails=$((fails + 1))
        fi
    done
done
# Batch runs keep the order and give the same lines.
# shellcheck disable=SC2086
if [ "$(analyze "$OLD" -j 2 --json $files)" != "$(analyze "$NEW" -j 2 --json $files)" ]; then
    echo "DIFFERENT batch -j 2"
    fails=$((fails + 1))
fi
# shellcheck disable=SC2086
moved=$(diff <(tempo_in_use "$OLD" $files) <(tempo_in_use "$NEW" $files) | grep -c '^>')
echo "$(echo "$files" | wc -w) files, $fails different; tempo in use or its verdict changed on $moved"
[ "$fails" -eq 0 ]
