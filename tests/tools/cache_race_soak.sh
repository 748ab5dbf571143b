#!/usr/bin/env bash
# Pairs of runs started together on a cache file that does not exist yet, as two terminals would:
# counts the runs that warned or did not print what a lone run prints. For a long soak beside a
# build; the test suite runs a short version of it (cache_test.sh).
# Usage: cache_race_soak.sh PATH-TO-CLI PAIRS FOLDER-OF-CLIPS
set -u
CLI=$1
PAIRS=$2
FOLDER=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
expected=$("$CLI" analyze --no-cache -j 1 "$FOLDER" 2>/dev/null)
[ -n "$expected" ] || { echo "a lone run prints nothing"; exit 1; }
warned=0
differed=0
for n in $(seq 1 "$PAIRS"); do
    db=$WORK/race_$n.sqlite
    "$CLI" analyze --cache "$db" -j 1 "$FOLDER" >"$WORK/out1" 2>"$WORK/err1" &
    p1=$!
    "$CLI" analyze --cache "$db" -j 1 "$FOLDER" >"$WORK/out2" 2>"$WORK/err2" &
    p2=$!
    wait "$p1" "$p2"
    for i in 1 2; do
        if [ -s "$WORK/err$i" ]; then
            warned=$((warned + 1))
            sed "s/^/pair $n: /" "$WORK/err$i" >&2
        fi
        [ "$(cat "$WORK/out$i")" = "$expected" ] || differed=$((differed + 1))
    done
    rm -f "$db" "$db-wal" "$db-shm"
done
echo "$PAIRS pairs: $warned runs warned, $differed runs printed other than a lone run"
[ "$warned" -eq 0 ] && [ "$differed" -eq 0 ]
