#!/usr/bin/env bash
# analyze --write-tags end to end: each of the five formats tagged, read back by TagLib and by
# mutagen, its decoded samples unchanged; notations, decimals, dry run, what is left out; a
# read-only file or folder, and a full disk, leave the file alone; a run killed before its
# rename, and runs killed at random moments, never leave a damaged file.
# Usage: tag_test.sh PATH-TO-CLI PATH-TO-READ-TAGS PATH-TO-DECODE-CLIP PATH-TO-FAULTS-LIBRARY
#                    [COPIES [KILLS]]
#   The faults library is preloaded where a run meets a file system fault at a chosen moment
#   (tests/support/file_system_faults.cpp); COPIES files per format for the kill runs (default 2),
#   KILLS killed runs (default 5).
set -u
CLI=$1
READ_TAGS=$2
DECODE=$3
FAULTS=$4
COPIES=${5:-2}
KILLS=${6:-5}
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
# with_faults [NAME=1...] COMMAND...: the command with the faults library preloaded and the named
# faults chosen. The address sanitizer accepts a library loaded before its own when told to.
with_faults() {
    env LD_PRELOAD="$FAULTS" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@"
}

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
    elif tags is not None:
        bpm = tags.get("bpm", [""])[0]
        key = tags.get("initialkey", [""])[0]
    print(f"{path}\t{bpm}\t{key}")
PY
}
samples() { "$DECODE" --samples-hash "$1" 2>&1; }
id3_version() { # id3_version FILE: 2.2, 2.3 or 2.4 as mutagen reads it, "none" without ID3v2
    /usr/bin/python3 -c "
import sys, mutagen
f = mutagen.File(sys.argv[1])
v = getattr(f.tags, 'version', None) if f is not None else None
print('%d.%d' % v[:2] if v else 'none')
" "$1"
}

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
    # lame writes ID3v2.3, which stays; a new tag is 2.4.
    case $f in
        mp3) check "$f: its ID3v2.3 tag stays 2.3" [ "$(id3_version "$file")" = 2.3 ] ;;
        wav | aiff) check "$f: a new ID3 tag is 2.4" [ "$(id3_version "$file")" = 2.4 ] ;;
    esac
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
    status=$?
    check "'$args': tagging exits 0" [ "$status" -eq 0 ]
    # What a reader found is shown when it is not what was written, so that a rare failure says
    # which file and which tag went wrong.
    want=$(printf '%s\t%s' "$bpm" "$key")
    for reader in TagLib mutagen; do
        if [ $reader = TagLib ]; then read_back=$("$READ_TAGS" fresh/a.mp3 fresh/a.flac)
        else read_back=$(mutagen_tags fresh/a.mp3 fresh/a.flac); fi
        found=$(printf '%s\n' "$read_back" | cut -f2,3 | sort -u)
        check "'$args': $reader reads $bpm and $key" [ "$found" = "$want" ]
        [ "$found" = "$want" ] || printf '%s read:\n%s\n' "$reader" "$read_back"
    done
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

# The ID3v2 version: a new tag gets --id3's (default 2.4), a 2.3 or 2.4 tag keeps its own, a 2.2
# tag is upgraded with a warning; id3lib's reader (id3v2 -l, 2.3 only) and mutagen read the tags.
mkdir -p id3
lame --quiet base.wav id3/plain.mp3
/usr/bin/python3 - id3/plain.mp3 <<'PY'
import sys, mutagen.id3 as id3
plain = sys.argv[1]
audio = open(plain, 'rb').read()
t = id3.ID3(); t.add(id3.TIT2(encoding=3, text='kept')); t.save(plain[:-9] + 'v24.mp3', v2_version=4)
open(plain[:-9] + 'v24.mp3', 'ab').write(audio)
t.save(plain[:-9] + 'v23.mp3', v2_version=3)
open(plain[:-9] + 'v23.mp3', 'ab').write(audio)
# ID3v2.2, by hand: three-letter frames with three-byte sizes.
frame = b'TT2' + (5).to_bytes(3, 'big') + b'\x00kept'
body = frame + bytes(64)
size = bytes((len(body) >> s) & 0x7f for s in (21, 14, 7, 0))
open(plain[:-9] + 'v22.mp3', 'wb').write(b'ID3\x02\x00\x00' + size + body + audio)
PY
id3_cases=("plain.mp3|--id3 2.3|2.3|" "plain.mp3||2.4|" "v23.mp3|--id3 2.4|2.3|" "v24.mp3|--id3 2.3|2.4|"
           "v22.mp3|--id3 2.3|2.3|warn" "v22.mp3|--id3 2.4|2.3|warn")
for case in "${id3_cases[@]}"; do
    IFS='|' read -r name option version warn <<<"$case"
    file=id3/case_${version}_$name
    cp "id3/$name" "$file"
    # shellcheck disable=SC2086
    "$CLI" analyze --no-cache --write-tags $option "$file" >/dev/null 2>id3_err
    what="$name ${option:-(no --id3)}"
    check "$what: ID3v$version" [ "$(id3_version "$file")" = "$version" ]
    check "$what: mutagen reads the tags" [ "$(mutagen_tags "$file" | cut -f2,3)" = "$(printf '128\tAm')" ]
    if [ "$version" = 2.3 ]; then
        check "$what: id3lib reads the tags" bash -c "id3v2 -l '$file' | grep -q '^TBPM .*: 128\$' && id3v2 -l '$file' | grep -q '^TKEY .*: Am\$'"
    fi
    [ "$name" != plain.mp3 ] && check "$what: the title is kept" [ "$(/usr/bin/python3 -c "import sys, mutagen; print(mutagen.File(sys.argv[1]).tags.getall('TIT2')[0].text[0])" "$file")" = kept ]
    if [ -n "$warn" ]; then
        check "$what: the upgrade is warned of" grep -q "warning: $file: its ID3v2.2 tag was upgraded to ID3v2.3" id3_err
    else
        check "$what: no warning" [ ! -s id3_err ]
    fi
done
# An ID3v2.3 tag's frames, every one but ours, come back byte for byte (texts up to their
# optional closing zero): the 2.3-only frames (RVAD, TSIZ), the date in TYER/TDAT/TIME, a picture
# and a comment.
raw_frames() { # raw_frames FILE: one line per ID3v2.3 frame but TBPM/TKEY, ID and hex of its body
    /usr/bin/python3 -c "
import sys
d = open(sys.argv[1], 'rb').read()
size = (d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9]
at, out = 10, []
while at + 10 <= 10 + size and d[at:at + 4].strip(b'\0'):
    n = int.from_bytes(d[at + 4:at + 8], 'big')
    body = d[at + 10:at + 10 + n]
    # A text's closing zero is optional, and TagLib leaves it out: texts compare without it.
    if d[at:at + 1] == b'T' or d[at:at + 4] == b'COMM':
        body = body.rstrip(b'\\0')
    # Our own fields: the tempo, the key and the mark naming the analysis that wrote them.
    ours = d[at:at + 4] == b'TXXX' and any(m in body for m in (b'TANDRO_ANALYSIS', 'TANDRO_ANALYSIS'.encode('utf-16-le')))
    if d[at:at + 4] not in (b'TBPM', b'TKEY') and not ours:
        out.append(d[at:at + 4].decode() + ' ' + body.hex())
    at += 10 + n
print('\n'.join(sorted(out)))
" "$1"
}
/usr/bin/python3 - id3/plain.mp3 id3/rich.mp3 <<'PY'
import sys, mutagen.id3 as id3
t = id3.ID3()
for frame in (id3.TIT2(encoding=1, text='kept'), id3.TYER(encoding=0, text='2001'), id3.TDAT(encoding=0, text='0102'),
              id3.TIME(encoding=0, text='1230'), id3.RVAD(data=b'\x03\x10\x00\x10\x00\x10'),
              id3.TSIZ(encoding=0, text='1234'), id3.COMM(encoding=1, lang='eng', desc='', text='a comment'),
              id3.APIC(encoding=0, mime='image/png', type=3, desc='cover', data=b'\x89PNG' + bytes(range(200)))):
    t.add(frame)
t.save(sys.argv[2], v2_version=3, v23_sep='/')
open(sys.argv[2], 'ab').write(open(sys.argv[1], 'rb').read())
PY
raw_frames id3/rich.mp3 >rich_before
"$CLI" analyze --no-cache --write-tags id3/rich.mp3 >/dev/null
check "the 2.3 tag has its eight frames" [ "$(wc -l <rich_before)" -eq 8 ]
check "an ID3v2.3 tag's other frames come back byte for byte" [ "$(raw_frames id3/rich.mp3)" = "$(cat rich_before)" ]
check "--id3 takes 2.3 or 2.4 only" bash -c "'$CLI' analyze --write-tags --id3 2.2 id3/plain.mp3 >/dev/null 2>&1; [ \$? -eq 2 ]"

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

# WAV and AIFF files whose chunks disagree with the file are analysed as before but not tagged,
# with the reason, and stay byte for byte as they were.
mkdir -p broken
sox base.wav broken_base.aiff
/usr/bin/python3 - base.wav broken_base.aiff broken <<'PY'
import struct, sys
wav = open(sys.argv[1], 'rb').read()
aiff = open(sys.argv[2], 'rb').read()
d = wav.index(b'data')
def put(b, at, fmt, v): return b[:at] + struct.pack(fmt, v) + b[at + 4:]
cases = {
    'past_end.wav': wav[:-1000],
    'streaming.wav': put(put(wav, 4, '<I', 0xFFFFFFFF), d + 4, '<I', 0xFFFFFFFF),
    'riff_zero.wav': put(wav, 4, '<I', 0),
    'no_pad.wav': put(wav + b'junk' + struct.pack('<I', 3) + b'abc', 4, '<I', len(wav) + 11 - 8),
    'past_end.aiff': aiff[:-1000],
}
for name, data in cases.items():
    open(sys.argv[3] + '/' + name, 'wb').write(data)
PY
broken_cases=("past_end.wav|a chunk runs past the end of the file"
              "streaming.wav|a chunk of unknown size (a streaming header)"
              "riff_zero.wav|a chunk size of 0 in the header"
              "no_pad.wav|an odd-sized chunk without its pad byte"
              "past_end.aiff|a chunk runs past the end of the file")
for case in "${broken_cases[@]}"; do
    name=${case%%|*}
    reason=${case#*|}
    cp "broken/$name" "broken_orig_$name"
    out=$("$CLI" analyze --no-cache --write-tags "broken/$name")
    status=$?
    check "$name: the run fails" [ "$status" -eq 1 ]
    check "$name: still analysed" bash -c "printf '%s\n' '$out' | sed -n 1p | grep -q 'reliable'"
    check "$name: refused with its reason" bash -c "printf '%s\n' '$out' | sed -n 2p | grep -qF 'error: $reason'"
    check "$name: byte for byte as it was" cmp -s "broken/$name" "broken_orig_$name"
done

# A file another program has open (a recorder, a downloader) is not rewritten, dry run or not:
# what it writes after our copy would go into the old file and be lost.
mkdir -p busy
make_format mp3 busy/a.mp3
mkfifo busy_gate
hold() { # hold FILE MODE: a process with FILE open until busy_gate is written; waits till it is
    /usr/bin/python3 -c "
import sys
f = open(sys.argv[1], sys.argv[2])
print('open', flush=True)
open(sys.argv[3]).read()
" "$1" "$2" busy_gate >busy_held &
    while ! grep -q open busy_held 2>/dev/null; do sleep 0.05; done
}
for mode in rb ab; do
    hold busy/a.mp3 "$mode"
    cp busy/a.mp3 busy_orig.mp3
    dry=$("$CLI" analyze --no-cache --write-tags --dry-run busy/a.mp3 | sed -n 2p)
    out=$("$CLI" analyze --no-cache --write-tags busy/a.mp3 | sed -n 2p)
    echo >busy_gate
    wait
    check "open ($mode) elsewhere: refused" [ "$out" = "$(printf 'busy/a.mp3\terror: file is open in another program; tags not written')" ]
    check "open ($mode) elsewhere: the dry run says so too" [ "$dry" = "$out" ]
    check "open ($mode) elsewhere: unchanged" cmp -s busy/a.mp3 busy_orig.mp3
done
# Another program opens the file after every check, just before the copy takes its name: the
# original goes back under its name and keeps what that program writes. With a lease, the program
# waits in open() for it; without one (TANDRO_TEST_NO_LEASE, as on a file system without leases),
# it writes first and only the file's size tells.
# Where names cannot be swapped (TANDRO_TEST_NO_EXCHANGE), the copy is renamed over the original
# and what the other program writes goes into the replaced file: the line says so loudly.
late_cases=("lease||kept|file is open in another program; tags not written"
            "no lease|TANDRO_TEST_NO_LEASE=1|kept|file changed while tags were written; file left as it was"
            "lease, no swap|TANDRO_TEST_NO_EXCHANGE=1|lost|tags written, but another program opened or added to the file meanwhile: what it writes goes into the replaced file"
            "no lease, no swap|TANDRO_TEST_NO_LEASE=1 TANDRO_TEST_NO_EXCHANGE=1|lost|tags written, but another program opened or added to the file meanwhile: what it writes goes into the replaced file")
for case in "${late_cases[@]}"; do
    IFS='|' read -r what setting kept reason <<<"$case"
    make_format mp3 busy/late.mp3
    cp busy/late.mp3 busy_late_orig.mp3
    # shellcheck disable=SC2086
    out=$(with_faults $setting TANDRO_TEST_WRITER_BEFORE_RENAME=1 "$CLI" analyze --no-cache --write-tags busy/late.mp3 | sed -n 2p)
    check "opened just before the rename ($what): said" [ "$out" = "$(printf 'busy/late.mp3\terror: %s' "$reason")" ]
    if [ "$kept" = kept ]; then
        # The other program's write lands once the run has let go of the file: wait for it (10 s at most).
        for ((i = 0; i < 200; i++)); do
            [ "$(stat -c %s busy/late.mp3)" -gt "$(stat -c %s busy_late_orig.mp3)" ] && break
            sleep 0.05
        done
        check "opened just before the rename ($what): the original with what was written" \
            cmp -s busy/late.mp3 <(cat busy_late_orig.mp3; printf 'appended by another program\n')
    else
        check "opened just before the rename ($what): the tagged copy in place" \
            [ "$(mutagen_tags busy/late.mp3 | cut -f2,3)" = "$(printf '128\tAm')" ]
    fi
    check "opened just before the rename ($what): no copy left" [ -z "$(find busy -name '.tandro-*')" ]
done
# A writer appending all through the run and after it (a block each 0.2 s, as a recorder would):
# every byte it wrote is in the file afterwards.
lost=0
for trial in 1 2 3 4 5; do
    make_format mp3 busy/append.mp3
    rm -f busy_stop
    /usr/bin/python3 -c "
import os, sys, time
n = 0
with open(sys.argv[1], 'ab', buffering=0) as f:
    print('writing', flush=True)
    while not os.path.exists(sys.argv[2]) or n < 3:
        f.write(bytes([n % 256]) * 1000); n += 1; time.sleep(0.2)
    f.write(bytes([n % 256]) * 1000); n += 1
print(n)
" busy/append.mp3 busy_stop >busy_written &
    writer=$!
    while ! grep -q writing busy_written 2>/dev/null; do sleep 0.05; done
    "$CLI" analyze --no-cache --write-tags busy/append.mp3 >/dev/null
    touch busy_stop
    wait "$writer"
    blocks=$(tail -n 1 busy_written)
    # Tagged or refused, what was appended is at the file's end.
    tail -c $((blocks * 1000)) busy/append.mp3 |
        cmp -s - <(/usr/bin/python3 -c "import sys; sys.stdout.buffer.write(b''.join(bytes([i % 256]) * 1000 for i in range($blocks)))") ||
        lost=$((lost + 1))
done
check "an appending writer loses nothing (5 trials)" [ "$lost" -eq 0 ]

# Extended attributes and the owner come along; where the owner cannot be kept, nothing is written.
mkdir -p keep
make_format flac keep/a.flac
if /usr/bin/python3 -c "import os, sys; os.setxattr(sys.argv[1], 'user.rating', b'5')" keep/a.flac 2>/dev/null; then
    "$CLI" analyze --no-cache --write-tags keep/a.flac >/dev/null
    check "user.* attributes are kept" [ "$(/usr/bin/python3 -c "import os, sys; print(os.getxattr(sys.argv[1], 'user.rating').decode())" keep/a.flac)" = 5 ]
else
    echo "skip: no user.* attributes on this file system"
fi
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    make_format flac keep/other.flac
    chown 1234:1234 keep/other.flac
    "$CLI" analyze --no-cache --write-tags keep/other.flac >/dev/null
    check "root keeps the owner" [ "$(stat -c %u:%g keep/other.flac)" = 1234:1234 ]
    chmod 666 keep/other.flac
    chmod 777 keep
    chmod o+x "$WORK"
    cp keep/other.flac keep_orig.flac
    out=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$CLI" analyze --no-cache --write-tags keep/other.flac | sed -n 2p)
    check "another owner's writable file: refused" [ "$out" = "$(printf 'keep/other.flac\terror: cannot keep the file'"'"'s owner; tags not written')" ]
    check "another owner's writable file: unchanged, owner kept" bash -c "cmp -s keep/other.flac keep_orig.flac && [ \"\$(stat -c %u keep/other.flac)\" = 1234 ]"
else
    echo "skip: changing owners needs root"
fi

# Append-only and immutable files (when chattr works here), and a read-only file in a dry run:
# the dry run and the real run name the same cause.
make_format wav keep/flags.wav
chmod 444 keep/flags.wav
check "a dry run names a read-only file" [ "$("$CLI" analyze --no-cache --write-tags --dry-run keep/flags.wav | sed -n 2p)" = "$(printf 'keep/flags.wav\terror: file is read-only; tags not written')" ]
chmod 644 keep/flags.wav
for flag in "a|append-only" "i|immutable"; do
    if chattr "+${flag%%|*}" keep/flags.wav 2>/dev/null; then
        dry=$("$CLI" analyze --no-cache --write-tags --dry-run keep/flags.wav | sed -n 2p)
        out=$("$CLI" analyze --no-cache --write-tags keep/flags.wav | sed -n 2p)
        chattr "-${flag%%|*}" keep/flags.wav
        check "${flag#*|}: named" [ "$out" = "$(printf 'keep/flags.wav\terror: file is %s; tags not written' "${flag#*|}")" ]
        check "${flag#*|}: the dry run says the same" [ "$dry" = "$out" ]
    else
        echo "skip: chattr +${flag%%|*} is not allowed here"
    fi
done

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
    with_faults TANDRO_TEST_KILL_BEFORE_RENAME=1 "$CLI" analyze --no-cache --write-tags "killed/a.$f" >/dev/null 2>&1 &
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
