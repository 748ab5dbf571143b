#!/usr/bin/env bash
# The analysis cache end to end: a second run over a folder analyses nothing and prints exactly
# what a fresh run prints (text and JSON); a touched file is analysed again; --cache and
# --no-cache; two runs sharing a cache at once; a damaged cache file is set aside and rebuilt.
# Usage: cache_test.sh PATH-TO-CLI
set -u
CLI=$1
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export XDG_CACHE_HOME="$WORK/xdg"
CACHE=$XDG_CACHE_HOME/tandro-lab-lite/analyses.sqlite
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
counts() { # counts ERR-FILE: the --verbose summary's "N analysed, M from the cache"
    sed -n 's/^tandro-lab-lite-cli: \(.* from the cache\)$/\1/p' "$1"
}

# Twelve short clips: tones of different pitches over clicks of different tempos.
mkdir -p lib/sub
notes=(A3 C4 D4 E4 F4 G4 A4 B3 C5 D5 E3 G3)
for i in "${!notes[@]}"; do
    gap=$(printf '0.%02d' $((30 + i * 3)))
    sox -n -r 44100 -c 1 -b 16 tone.wav synth 3 sine "${notes[$i]}" vol 0.3
    sox -n -r 44100 -c 1 -b 16 click.wav synth 0.04 sine 1500 fade 0 0.04 0.03 pad 0 "$gap" repeat 8
    dir=lib
    [ $((i % 3)) -eq 0 ] && dir=lib/sub
    sox -m tone.wav click.wav -c 2 "$dir/clip_$i.wav" trim 0 3
done
printf 'not audio\n' > lib/notes.txt

fresh_text=$("$CLI" analyze --no-cache lib)
fresh_json=$("$CLI" analyze --no-cache --json --tempo-range 95-190 lib)
check "the fresh run analyses every clip" [ "$(printf '%s\n' "$fresh_text" | awk -F'\t' 'NF >= 10' | wc -l)" -eq 12 ]
check "--no-cache keeps no file" [ ! -e "$CACHE" ]

first=$("$CLI" analyze --verbose lib 2>err1)
check "the first run analyses every file" [ "$(counts err1)" = "13 analysed, 0 from the cache" ]
check "the first run prints what a fresh run prints" [ "$first" = "$fresh_text" ]
check "the cache is made under XDG_CACHE_HOME" [ -s "$CACHE" ]
second=$("$CLI" analyze --verbose lib 2>err2)
# The text file is no analysis: it is tried again, cheaply, every time.
check "the second run analyses none of the clips" [ "$(counts err2)" = "1 analysed, 12 from the cache" ]
check "the second run's text is byte for byte the fresh one" [ "$second" = "$fresh_text" ]
json=$("$CLI" analyze --verbose --json --tempo-range 95-190 lib 2>err3)
check "JSON from the cache is byte for byte the fresh one" [ "$json" = "$fresh_json" ]
check "... and came from the cache" [ "$(counts err3)" = "1 analysed, 12 from the cache" ]

# A changed file is analysed again; the same clip under another path is a new entry.
touch -d '2021-06-01 12:00:00.5' lib/clip_4.wav
"$CLI" analyze --verbose lib >/dev/null 2>err4
check "a touched file is analysed again" [ "$(counts err4)" = "2 analysed, 11 from the cache" ]
sox lib/clip_5.wav -c 2 lib/clip_5_new.wav gain -3
cp lib/clip_5_new.wav lib/clip_5.wav
touch -d '2021-06-01 12:00:00.5' lib/clip_5.wav lib/clip_4.wav
rm lib/clip_5_new.wav
"$CLI" analyze --verbose lib >/dev/null 2>err5
# clip_4 got its old modification time back, but its change time moved: analysed again too.
check "new content under the same name is analysed again" [ "$(counts err5)" = "3 analysed, 10 from the cache" ]
cp -r lib lib_copy
"$CLI" analyze --verbose lib_copy >/dev/null 2>err6
check "a copy elsewhere is analysed" [ "$(counts err6)" = "13 analysed, 0 from the cache" ]

# What a cached run prints is what a fresh run prints: a link under a name without a tempo beside
# the file whose name states one (in either order), and a file whose times were set back.
mkdir names
cp lib/sub/clip_0.wav names/Groove_88bpm.wav
ln -s Groove_88bpm.wav names/loop.wav
for order in "names/Groove_88bpm.wav names/loop.wav" "names/loop.wav names/Groove_88bpm.wav"; do
    # shellcheck disable=SC2086
    fresh=$("$CLI" analyze --no-cache $order)
    # shellcheck disable=SC2086
    "$CLI" analyze --cache "$WORK/names.sqlite" $order >/dev/null
    # shellcheck disable=SC2086
    check "a link's name and its file's name each keep their own tempo ($order)" \
        [ "$("$CLI" analyze --cache "$WORK/names.sqlite" $order)" = "$fresh" ]
done
check "the file named with a tempo uses it, its link does not" \
    [ "$("$CLI" analyze --no-cache names | cut -f7)" = "$(printf 'filename\nanalysis')" ]

# After each change, a run through the cache prints what a fresh run prints: tags written (the
# second time within the tag's padding, the time kept), the time set back with touch -r.
mkdir tagged
cp lib/sub/clip_0.wav tagged/a.wav
# A title in an ID3 chunk with room to spare: our tags then fit without changing the size.
/usr/bin/python3 -c "
import mutagen.wave, mutagen.id3, sys
f = mutagen.wave.WAVE(sys.argv[1]); f.add_tags(); f.tags.add(mutagen.id3.TIT2(encoding=3, text='groove')); f.save()
" tagged/a.wav
# Another program's tag edit within the padding, the modification time then set back.
retag="/usr/bin/python3 -c \"import mutagen.wave, mutagen.id3, sys; f = mutagen.wave.WAVE(sys.argv[2]); f.tags.setall('TBPM', [mutagen.id3.TBPM(encoding=3, text=sys.argv[1])]); f.save()\""
changes=("tags written|\"\$CLI\" analyze --cache \"\$WORK/tagged.sqlite\" --write-tags tagged"
         "tags written within the padding|\"\$CLI\" analyze --cache \"\$WORK/tagged.sqlite\" --write-tags --bpm-decimals 1 tagged"
         "a tag edited, touch -r|touch -r tagged/a.wav ref; $retag 88 tagged/a.wav; touch -r ref tagged/a.wav")
for change in "${changes[@]}"; do
    "$CLI" analyze --cache "$WORK/tagged.sqlite" tagged >/dev/null
    CLI=$CLI WORK=$WORK bash -c "${change#*|}" >/dev/null
    check "cached as fresh after: ${change%%|*}" \
        [ "$("$CLI" analyze --cache "$WORK/tagged.sqlite" tagged)" = "$("$CLI" analyze --no-cache tagged)" ]
done

# --cache FILE, and a cache folder that cannot be made.
"$CLI" analyze --cache "$WORK/mine.sqlite" --verbose lib >/dev/null 2>err7
check "--cache FILE makes that file" [ -s "$WORK/mine.sqlite" ]
"$CLI" analyze --cache "$WORK/mine.sqlite" --verbose lib >/dev/null 2>err8
check "--cache FILE is used" [ "$(counts err8)" = "1 analysed, 12 from the cache" ]
check "--cache and --no-cache exclude each other" bash -c "'$CLI' analyze --cache x --no-cache lib >/dev/null 2>&1; [ \$? -eq 2 ]"
printf 'a file\n' > blocker
out=$(XDG_CACHE_HOME="$WORK/blocker" "$CLI" analyze lib 2>err9)
check "no place for the cache: the run goes on" [ $? -eq 1 ] # notes.txt fails, as in every run
check "no place for the cache: the fresh output" [ "$out" = "$("$CLI" analyze --no-cache lib)" ]
check "no place for the cache: a warning" grep -q 'warning: cannot make the cache folder' err9

# Two runs at once on one cache: both finish with the fresh output, and the file stays sound.
rm -f "$WORK/shared.sqlite"
expected=$("$CLI" analyze --no-cache lib_copy)
check "the copy's fresh output has every file" [ "$(printf '%s\n' "$expected" | wc -l)" -eq 13 ]
"$CLI" analyze --cache "$WORK/shared.sqlite" -j 1 lib_copy >par1 2>perr1 &
p1=$!
"$CLI" analyze --cache "$WORK/shared.sqlite" -j 1 lib_copy >par2 2>perr2 &
p2=$!
wait "$p1"; s1=$?
wait "$p2"; s2=$?
check "two runs at once both end as a lone run would" [ "$s1$s2" = 11 ]
check "two runs at once print the fresh output" [ "$(cat par1; cat par2)" = "$(printf '%s\n%s' "$expected" "$expected")" ]
check "two runs at once warn of nothing" [ "$(cat perr1 perr2)" = "" ]
check "the shared cache is sound" [ "$(/usr/bin/python3 -c "import sqlite3; print(sqlite3.connect('$WORK/shared.sqlite').execute('PRAGMA integrity_check').fetchone()[0])")" = ok ]
"$CLI" analyze --cache "$WORK/shared.sqlite" --verbose lib_copy >/dev/null 2>perr3
check "the shared cache holds every clip" [ "$(counts perr3)" = "1 analysed, 12 from the cache" ]
# Runs that start together on a file not made yet race at making it: twenty pairs, each on a
# fresh file, all end as a lone run would and warn of nothing.
mkdir race
cp lib_copy/clip_1.wav lib_copy/clip_2.wav race/
check "pairs of runs at once on a new file warn of nothing" "$HERE/cache_race_soak.sh" "$CLI" 20 race

# A file --cache names that is no cache of ours is a usage error and stays byte for byte as it
# was: an audio file (--cache taken for a flag), text, another program's database, a folder.
cp lib_copy/clip_1.wav named_audio.wav
printf 'SQLite format 3 is not this\n' >named_text.txt
/usr/bin/python3 -c "import sqlite3; c = sqlite3.connect('named_other.db'); c.execute('CREATE TABLE songs (title TEXT)'); c.commit()"
# Other programs' databases that hold no table yet, or whose log is write-ahead: a reader that
# opens the latter plainly leaves its -shm and -wal files beside it.
/usr/bin/python3 -c "
import sqlite3
c = sqlite3.connect('named_versioned.db'); c.execute('PRAGMA user_version=7'); c.commit(); c.close()
c = sqlite3.connect('named_marked.db'); c.execute('PRAGMA application_id=1297105476'); c.commit(); c.close()
c = sqlite3.connect('named_wal.db'); c.execute('PRAGMA journal_mode=WAL'); c.execute('CREATE TABLE songs (title TEXT)'); c.commit(); c.close()
"
mkdir named_folder
for named in named_audio.wav named_text.txt named_other.db named_versioned.db named_marked.db named_wal.db named_folder; do
    [ -f "$named" ] && cp "$named" "$named.before"
    "$CLI" analyze --cache "$named" lib_copy >/dev/null 2>nerr
    check "$named: --cache refuses it with a usage error" [ $? -eq 2 ]
    check "$named: the reason is given" grep -q "is not an analysis cache of this program; it was left as it is" nerr
    [ -f "$named" ] && check "$named: byte for byte as it was" cmp -s "$named" "$named.before"
    check "$named: nothing set aside or beside it" [ -z "$(ls -d "$named".damaged* "$named"-wal "$named"-shm "$named"-journal 2>/dev/null)" ]
done
check "the other program's database keeps its journal mode" [ "$(/usr/bin/python3 -c "import sqlite3; print(sqlite3.connect('named_other.db').execute('PRAGMA journal_mode').fetchone()[0])")" = delete ]

# A damaged cache of ours: set aside under a name no earlier one has, with a warning, rebuilt, the
# output as fresh. Torn pages leave the header (and its mark) whole; in our own folder even
# garbage is ours.
damage_cases=("torn pages|named|dd if=/dev/urandom of=\"\$1\" bs=1024 seek=1 count=7 conv=notrunc 2>/dev/null"
              "torn pages again|named|dd if=/dev/urandom of=\"\$1\" bs=1024 seek=1 count=7 conv=notrunc 2>/dev/null"
              "garbage|default|head -c 20000 /dev/urandom >\"\$1\""
              "text|default|printf 'SQLite format 3 is not this\\n' >\"\$1\"")
aside_before=
for case in "${damage_cases[@]}"; do
    name=${case%%|*}
    rest=${case#*|}
    where=${rest%%|*}
    damage=${rest#*|}
    if [ "$where" = named ]; then
        db=$WORK/damaged.sqlite
        use=(--cache "$db")
    else
        db=$CACHE
        use=()
    fi
    "$CLI" analyze "${use[@]}" lib_copy >/dev/null 2>&1
    bash -c "$damage" _ "$db"
    cp "$db" damaged_copy
    out=$("$CLI" analyze "${use[@]}" --verbose lib_copy 2>derr)
    status=$?
    aside=$(sed -n 's/.*warning: the cache .* was damaged; it was moved to \(.*\) and started afresh$/\1/p' derr)
    check "$name: the run goes on" [ "$status" -eq 1 ] # notes.txt, as in every run
    check "$name: the output is as fresh" [ "$out" = "$expected" ]
    check "$name: a warning names where the damaged file went" [ -n "$aside" ]
    check "$name: the damaged file is kept there, as it was" cmp -s "$aside" damaged_copy
    if [ -n "$aside_before" ]; then
        check "$name: an earlier damaged file is not replaced" [ "$aside" != "$aside_before" ] && [ -e "$aside_before" ]
    fi
    [ "$where" = named ] && aside_before=$aside
    "$CLI" analyze "${use[@]}" --verbose lib_copy >/dev/null 2>derr2
    check "$name: the rebuilt cache is used" [ "$(counts derr2)" = "1 analysed, 12 from the cache" ]
done

# Another program holding the cache's write lock costs one wait and one warning, not one per
# batch; the output is the fresh one.
rm -f "$WORK/locked.sqlite"
"$CLI" analyze --cache "$WORK/locked.sqlite" race >/dev/null
mkfifo hold
/usr/bin/python3 -c "
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute('BEGIN IMMEDIATE')
print('held', flush=True)
open(sys.argv[2]).read()
" "$WORK/locked.sqlite" hold >held &
holder=$!
exec 3>hold
while ! grep -q held held 2>/dev/null; do sleep 0.1; done
out=$("$CLI" analyze --cache "$WORK/locked.sqlite" lib_copy 2>lerr)
exec 3>&-
wait "$holder"
check "a locked cache: the output is as fresh" [ "$out" = "$expected" ]
check "a locked cache: one warning, cache busy" [ "$(grep -c 'warning: cache busy; continuing without it' lerr)" -eq 1 ]

echo "$fails failed"
[ "$fails" -eq 0 ]
