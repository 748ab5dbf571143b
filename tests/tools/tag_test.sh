#!/usr/bin/env bash
# analyze --write-tags end to end: each of the five formats tagged, read back by TagLib and by
# mutagen, its decoded samples unchanged; notations, decimals, dry run, what is left out; a
# read-only file or folder, and a full disk, leave the file alone; a run killed before its
# rename, and runs killed at random moments, never leave a damaged file.
# Usage: tag_test.sh PATH-TO-CLI PATH-TO-READ-TAGS PATH-TO-DECODE-CLIP [COPIES [KILLS]]
#   COPIES files per format for the kill runs (default 2), KILLS killed runs (default 5).
set -u
CLI=$1
READ_TAGS=$2
DECODE=$3
COPIES=${4:-2}
KILLS=${5:-5}
WORK=$(mktemp -d)
trap 'umount "$WORK/full" 2>/dev/null; chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
cd "$WORK"
export XDG_CACHE_HOME="$WORK/cache"
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
formats=(wav aiff flac mp3 ogg)

# The second reader: FILE<TAB>BPM<TAB>KEY as mutagen reads them (ID3 frames or Vorbis comments).
mutagen_tags() {
    /usr/bin/python3 - "$@" <<'PY'
import sys, mutagen
for path in sys.argv[1:]:
    f = mutagen.File(path)
    if f is None:
        print(path + "\terror")
        continue
    tags, bpm, key = f.tags, "", ""
    if tags is not None and hasattr(tags, "getall"):
        frames = tags.getall("TBPM"), tags.getall("TKEY")
        bpm = str(frames[0][0].text[0]) if frames[0] else ""
        key = str(frames[1][0].text[0]) if frames[1] else ""
        if tags.version[:2] != (2, 4):
            key += " (not ID3v2.4)"
    elif tags is not None:
        bpm = tags.get("bpm", [""])[0]
        key = tags.get("initialkey", [""])[0]
    print(f"{path}\t{bpm}\t{key}")
PY
}
samples() { "$DECODE" --samples-hash "$1" 2>&1; }

# A chord in A minor over a click track at about 128 BPM: a reliable tempo and a sure key.
for n in 220 261.63 329.63; do sox -n -r 44100 -c 1 -b 16 "tone_$n.wav" synth 8 sine "$n" vol 0.2; done
sox -n -r 44100 -c 1 -b 16 clicks_mono.wav synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 0.43 repeat 16
sox -m tone_220.wav tone_261.63.wav tone_329.63.wav clicks_mono.wav -c 2 base.wav
sox -n -r 44100 -c 2 -b 16 clicks.wav synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 0.43 repeat 16
make_format() { # make_format FORMAT OUT: base.wav in that format, with a title tag to keep
    case $1 in
        wav) cp base.wav "$2" ;;
        aiff) sox base.wav "$2" ;;
        flac) flac -s -f -T TITLE=kept -o "$2" base.wav ;;
        mp3) lame --quiet --tt kept base.wav "$2" ;;
        ogg) oggenc -Q -t kept -o "$2" base.wav ;;
    esac
}
mkdir -p fresh
for f in "${formats[@]}"; do make_format "$f" "fresh/a.$f"; done

# The table: each format tagged, read back by both readers, samples, mode and time kept.
for f in "${formats[@]}"; do
    file=fresh/a.$f
    chmod 640 "$file"
    touch -d '2020-01-02 03:04:05.123456789' "$file"
    before=$(samples "$file")
    mtime=$(stat -c %y "$file")
    out=$("$CLI" analyze --no-cache --write-tags "$file")
    status=$?
    check "$f: tagging exits 0" [ "$status" -eq 0 ]
    check "$f: the tag line follows the analysis line" \
        [ "$(printf '%s\n' "$out" | sed -n 2p)" = "$(printf '%s\ttags written\tBPM 128\tKEY Am' "$file")" ]
    check "$f: TagLib reads the tags back" [ "$("$READ_TAGS" "$file")" = "$(printf '%s\t128\tAm' "$file")" ]
    check "$f: mutagen reads the tags back" [ "$(mutagen_tags "$file")" = "$(printf '%s\t128\tAm' "$file")" ]
    check "$f: decoded samples unchanged" [ "$(samples "$file")" = "$before" ]
    check "$f: modification time kept" [ "$(stat -c %y "$file")" = "$mtime" ]
    check "$f: permissions kept" [ "$(stat -c %a "$file")" = 640 ]
    case $f in
        flac | mp3 | ogg)
            check "$f: the title tag is kept" bash -c "/usr/bin/python3 -c \"
import mutagen, sys; t = mutagen.File('$file', easy=True); sys.exit(0 if t['title'] == ['kept'] else 1)\"" ;;
    esac
done
check "no staged copies left behind" [ -z "$(find fresh -name '.tandro-*')" ]

# Notations and decimals on untagged copies, then tagging again over tags already there: the
# tempo the file now states (128) is the tempo in use, whatever the decimals.
while IFS='|' read -r fresh args bpm key; do
    if [ "$fresh" = fresh ]; then
        make_format mp3 fresh/a.mp3
        make_format flac fresh/a.flac
    fi
    # shellcheck disable=SC2086
    "$CLI" analyze --no-cache --write-tags $args fresh/a.mp3 fresh/a.flac >/dev/null
    check "'$args': TagLib reads $bpm and $key" \
        [ "$("$READ_TAGS" fresh/a.mp3 fresh/a.flac | cut -f2,3 | sort -u)" = "$(printf '%s\t%s' "$bpm" "$key")" ]
    check "'$args': mutagen reads $bpm and $key" \
        [ "$(mutagen_tags fresh/a.mp3 fresh/a.flac | cut -f2,3 | sort -u)" = "$(printf '%s\t%s' "$bpm" "$key")" ]
done <<'TABLE'
fresh|--key-notation camelot|128|8A
fresh|--key-notation openkey --bpm-decimals 1|127.7|1m
fresh|--bpm-decimals 2 --tempo-range 50-100|63.84|Am
fresh|--key-notation standard|128|Am
again|--key-notation standard --bpm-decimals 1|127.7|Am
TABLE
# The "again" row: the tags read back are this program's own (the mark names it and what it wrote),
# so the rounded 128 does not override the finer analysis. A tempo and key someone else wrote over
# them are stated again.
check "the mark names the program and what it wrote" bash -c "/usr/bin/python3 -c \"
import mutagen, sys
f = mutagen.File('fresh/a.mp3')
mark = [fr.text[0] for fr in f.tags.getall('TXXX') if fr.desc == 'TANDRO_ANALYSIS']
sys.exit(0 if mark and mark[0].startswith('tandro-lab-lite analysis ') and 'bpm=127.7' in mark[0] and 'key=Am' in mark[0] else 1)
\""
/usr/bin/python3 -c "
import mutagen.id3
f = mutagen.File('fresh/a.mp3')
f.tags.setall('TBPM', [mutagen.id3.TBPM(encoding=3, text=['130'])])
f.tags.setall('TKEY', [mutagen.id3.TKEY(encoding=3, text=['F#m'])])
f.save()
"
json=$("$CLI" analyze --no-cache --json fresh/a.mp3)
check "a tempo someone else wrote over ours is stated" bash -c "printf '%s' '$json' | grep -q '\"bpm\":130.000,\"bpmSource\":\"tags\"'"
check "a key someone else wrote over ours is stated" bash -c "printf '%s' '$json' | grep -q '\"key\":\"F#\",\"mode\":\"MIN\",\"camelot\":\"11A\",\"keySource\":\"tags\"'"
make_format mp3 fresh/a.mp3
json=$("$CLI" analyze --no-cache --json --write-tags fresh/a.wav)
check "JSON carries the tags object" bash -c "printf '%s' '$json' | grep -q ',\"tags\":{\"written\":true,\"dryRun\":false,\"bpm\":\"128\",\"key\":\"Am\",\"notWritten\":\[\]}}$'"

# --touch gives the file a new time; --dry-run writes nothing.
touch -d '2020-01-02' fresh/a.wav
"$CLI" analyze --no-cache --write-tags --touch fresh/a.wav >/dev/null
check "--touch gives the file a new time" [ "$(stat -c %Y fresh/a.wav)" -gt "$(date -d 2021-01-01 +%s)" ]
mkdir -p dry
make_format mp3 dry/a.mp3
cp dry/a.mp3 dry/orig.mp3
out=$("$CLI" analyze --no-cache --write-tags --dry-run dry/a.mp3)
check "--dry-run says what it would write" [ "$(printf '%s\n' "$out" | sed -n 2p)" = "$(printf 'dry/a.mp3\ttags to write\tBPM 128\tKEY Am')" ]
check "--dry-run leaves the file alone" cmp -s dry/a.mp3 dry/orig.mp3
check "--dry-run needs --write-tags" bash -c "'$CLI' analyze --dry-run dry/a.mp3 >/dev/null 2>&1; [ \$? -eq 2 ]"
check "--bpm-decimals takes 0 to 3" bash -c "'$CLI' analyze --write-tags --bpm-decimals 4 dry/a.mp3 >/dev/null 2>&1; [ \$? -eq 2 ]"

# A click track has a tempo but no key: the key is left out and says why.
mkdir -p nokey
cp clicks.wav nokey/clicks.wav
out=$("$CLI" analyze --no-cache --write-tags nokey/clicks.wav)
check "an unreliable key is not written, and the line says so" \
    bash -c "printf '%s\n' '$out' | sed -n 2p | grep -qP '^nokey/clicks.wav\ttags written\tBPM 128\tKEY not written: key unreliable$'"
check "only the tempo tag is there" [ "$("$READ_TAGS" nokey/clicks.wav)" = "$(printf 'nokey/clicks.wav\t128\t')" ]

# A read-only file, a read-only folder: a clear message, the file unchanged, exit 1.
mkdir -p ro ro_folder
make_format flac ro/a.flac
chmod 444 ro/a.flac
cp ro/a.flac ro_orig.flac
out=$("$CLI" analyze --no-cache --write-tags ro/a.flac)
check "a read-only file fails the run" [ $? -eq 1 ]
check "a read-only file is named" [ "$(printf '%s\n' "$out" | sed -n 2p)" = "$(printf 'ro/a.flac\terror: file is read-only; tags not written')" ]
check "a read-only file is unchanged" cmp -s ro/a.flac ro_orig.flac
make_format ogg ro_folder/a.ogg
cp ro_folder/a.ogg ro_orig.ogg
chmod 555 ro_folder
out=$("$CLI" analyze --no-cache --write-tags ro_folder/a.ogg)
check "a read-only folder fails the run" [ $? -eq 1 ]
check "a read-only folder is named" [ "$(printf '%s\n' "$out" | sed -n 2p)" = "$(printf 'ro_folder/a.ogg\terror: folder is read-only; tags not written')" ]
check "a file in a read-only folder is unchanged" cmp -s ro_folder/a.ogg ro_orig.ogg
chmod 755 ro_folder

# A full disk (a small tmpfs, when we may mount one): the copy does not fit, the original stays.
mkdir -p full
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=2m tmpfs full 2>/dev/null; then
    cp base.wav full/a.wav # 1.4 MB: the file fits, a second copy of it does not
    out=$("$CLI" analyze --no-cache --write-tags full/a.wav)
    status=$?
    check "a full disk fails the run" [ "$status" -eq 1 ]
    check "a full disk is named" [ "$(printf '%s\n' "$out" | sed -n 2p)" = "$(printf 'full/a.wav\terror: disk full; tags not written')" ]
    check "a full disk leaves the file as it was" cmp -s full/a.wav base.wav
    check "a full disk leaves no copy behind" [ -z "$(find full -name '.tandro-*')" ]
    umount full
else
    echo "skip: a full disk needs root and tmpfs"
fi

# Killed between the finished copy and the rename: the original is as it was, and the next run
# clears the hidden copy and tags the file.
mkdir -p killed
for f in "${formats[@]}"; do
    make_format "$f" "killed/a.$f"
    cp "killed/a.$f" "killed_orig.$f"
    TANDRO_TEST_KILL_BEFORE_RENAME=1 "$CLI" analyze --no-cache --write-tags "killed/a.$f" >/dev/null 2>&1 &
    wait $! 2>/dev/null
    check "$f: the run was killed before its rename" [ $? -eq 137 ]
    check "$f: a killed run leaves the original as it was" cmp -s "killed/a.$f" "killed_orig.$f"
done
# Each run cleared the copy of the killed run before it; the last one's is still there.
check "the last killed run left its copy" [ "$(find killed -name '.tandro-*.part' | wc -l)" -eq 1 ]
"$CLI" analyze --no-cache --write-tags killed >/dev/null
check "the next run removes the copies" [ -z "$(find killed -name '.tandro-*')" ]
check "the next run tags every file" [ "$("$READ_TAGS" killed/* | cut -f2,3 | sort -u)" = "$(printf '128\tAm')" ]

# Runs killed at moments of no one's choosing: every file is whole at every kill. The runs use
# the cache, so that after the first one most of their time goes into writing tags.
mkdir -p soak
for f in "${formats[@]}"; do
    for ((i = 0; i < COPIES; i++)); do make_format "$f" "soak/a$i.$f"; done
done
declare -A hash
for file in soak/*; do hash[$file]=$(samples "$file"); done
bad=0
halfway=0
for ((k = 0; k < KILLS; k++)); do
    "$CLI" analyze --write-tags --touch -j 2 soak >/dev/null 2>&1 &
    pid=$!
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ -n "$(find soak -name '.tandro-*.part')" ] && halfway=$((halfway + 1))
    for file in soak/*; do
        [ "$(samples "$file")" = "${hash[$file]}" ] || { echo "damaged after kill $k: $file"; bad=$((bad + 1)); }
    done
    "$READ_TAGS" soak/* | grep -q 'error$' && { echo "TagLib cannot read a file after kill $k"; bad=$((bad + 1)); }
    mutagen_tags soak/* | grep -q 'error$' && { echo "mutagen cannot read a file after kill $k"; bad=$((bad + 1)); }
done
echo "$halfway of $KILLS kills caught a tag write half-way (a staged copy left behind)"
check "$KILLS runs killed at random moments leave every file whole" [ "$bad" -eq 0 ]
"$CLI" analyze --no-cache --write-tags soak >/dev/null
check "after the kills, every file is tagged (TagLib)" [ "$("$READ_TAGS" soak/* | cut -f2,3 | sort -u)" = "$(printf '128\tAm')" ]
check "after the kills, every file is tagged (mutagen)" [ "$(mutagen_tags soak/* | cut -f2,3 | sort -u)" = "$(printf '128\tAm')" ]
changed=0
for file in soak/*; do [ "$(samples "$file")" = "${hash[$file]}" ] || changed=$((changed + 1)); done
check "after the kills and the last run, no file's samples changed" [ "$changed" -eq 0 ]

echo "$fails failed"
[ "$fails" -eq 0 ]
