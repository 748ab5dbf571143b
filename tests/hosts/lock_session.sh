# Sessions of the LV2 plug-in in jalv under our own timebase master, recorded with the master's
# bar marks as the last channel; shared by the beat-lock host test and its benchmark. Source it
# after session_env.sh and start_session_env; set LV2_DIR, MASTER and CLIPS (lock_clips.py), and
# define fail().

# A server that waits for every client each cycle: left asynchronous, a cycle that starts before
# the timebase master's callback has run publishes the bar/beat/tick of an earlier frame with the
# new frame (one or more blocks behind), and a position jalv sends then (at its start, at a tempo
# change) puts the plug-in that far late for the whole session, through no fault of its own.
JACKD_OPTIONS="-S"
uri_path() { /usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1"; }
# state_with FOLDER FILE-A [FILE-B]: the state a host would save, audition on at full level.
state_with() {
    mkdir -p "$1"
    local files
    files="<urn:tandro:lab-lite#file_a> <file://$(uri_path "$2")>"
    [ -n "${3:-}" ] && files="$files ; <urn:tandro:lab-lite#file_b> <file://$(uri_path "$3")>"
    cat >"$1/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <urn:tandro:lab-lite> ;
	lv2:port [ lv2:symbol "audition" ; pset:value 1.0 ] ,
		[ lv2:symbol "audition_engine" ; pset:value ${ENGINE:-0} ] ,
		[ lv2:symbol "audition_level" ; pset:value 0.0 ] ,
		[ lv2:symbol "follow_project" ; pset:value 1.0 ] ;
	state:state [ $files ] .
TTL
}

# start_hosts STATE BPM BEATS-PER-BAR BEAT-TYPE: the master rolling, jalv with the state, sounding.
start_hosts() {
    rm -f "$WORK/master.in" "$WORK/jalv.in"
    mkfifo "$WORK/master.in" "$WORK/jalv.in"
    "$MASTER" "$2" "$3" "$4" <"$WORK/master.in" >"$WORK/master.log" 2>&1 &
    MASTER_PID=$!
    exec 8>"$WORK/master.in"
    wait_for "grep -q ready '$WORK/master.log'" 100 || fail "the timebase master did not start"
    LV2_PATH="$LV2_DIR" jalv -n tandro -l "$1" urn:tandro:lab-lite <"$WORK/jalv.in" >"$WORK/jalv.log" 2>&1 &
    JALV_PID=$!
    exec 7>"$WORK/jalv.in"
    wait_for "jack_lsp | grep -q '^tandro:'" 300 || fail "jalv did not start the plug-in"
    local outs
    outs=$(jack_lsp | grep '^tandro:' | grep -i 'out' | head -n2)
    [ "$(echo "$outs" | wc -l)" -eq 2 ] || fail "ports: $(jack_lsp)"
    jack_connect "$(echo "$outs" | sed -n 1p)" tandro-timebase:in_1 && jack_connect "$(echo "$outs" | sed -n 2p)" tandro-timebase:in_2 \
        || fail "could not connect the plug-in to the recorder"
    # The clips load, are analysed and decoded for audition: wait until the output carries sound.
    wait_for sounding 60 || fail "audition never sounded"
    # jalv sends the transport's position only when it changes, and now and then the one from its
    # first cycles never reaches the plug-in (it plays on at its own tempo until the next change):
    # the transport starts again from bar 1 with the plug-in sounding, as a user pressing play.
    echo start >&8
    wait_for "grep -q '^start' '$WORK/master.log'" 50 || fail "the master did not start the transport again"
}
sounding() {
    take probe 0.5
    awk -v m="$(sed -n 's/^recorded .*probe.wav peak \([0-9.]*\).*/\1/p' "$WORK/master.log" | tail -n1)" 'BEGIN { exit !(m > 0.05) }'
}
# take NAME SECONDS [realtime]: the master records WORK/NAME.wav, freewheeling unless "realtime".
take() {
    local n
    n=$(grep -c '^recorded' "$WORK/master.log")
    echo "record $WORK/$1.wav $2 ${3:-}" >&8
    wait_for "[ \$(grep -c '^recorded' '$WORK/master.log') -gt $n ]" 1200 || fail "the master did not record $1"
    grep -q "^recorded $WORK/$1.wav .* gaps 0\$" "$WORK/master.log" || [ "${3:-}" = realtime ] \
        || fail "the recording $1 has gaps: $(tail -n1 "$WORK/master.log")"
}
stop_hosts() {
    exec 7>&- 8>&-
    local pid
    for pid in ${JALV_PID:-} ${MASTER_PID:-}; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    JALV_PID= MASTER_PID=
}
# switch BPM BEATS-PER-BAR BEAT-TYPE: the master counts bars from 1 at the new tempo and metre.
switch() {
    local n
    n=$(grep -c switched "$WORK/master.log")
    echo "tempo $1 $2 $3" >&8
    wait_for "[ \$(grep -c switched '$WORK/master.log') -gt $n ]" 50 || fail "the master did not switch"
}
# record NAME SECONDS, after a second for the plug-in to settle on the position.
# LOCK_REALTIME=1 records in real time instead (a loaded machine then makes gaps).
record() {
    sleep "${LOCK_SETTLE:-1}"
    take "$1" "$2" "$([ "${LOCK_REALTIME:-0}" = 1 ] && echo realtime)"
}

# The octave the player plays a clip at: the tempo ratio folded into 0.75..1.5, as the sync does.
scale_of() {
    /usr/bin/python3 -c "
import math; host, clip = $1, $2; q = host / clip
while q < 0.75: q *= 2
while q > 1.5: q *= 0.5
print(2 ** round(math.log2(clip * q / host)))"
}

# lock REC CHANNEL CLIP HOST-BPM BEATS-PER-BAR CLIP-BPM: the onsets of one channel against a perfect lock.
lock() {
    local rec=$WORK/$1.wav channel=$2 clip=$3 scale loop late
    sox "$rec" "$WORK/ch.wav" remix $((channel + 1)) || fail "sox"
    aubioonset -i "$WORK/ch.wav" -H 64 -B 512 >"$WORK/onsets.txt" || fail "aubioonset"
    sox "$WORK/$clip" "$WORK/clipch.wav" remix $((channel + 1)) || fail "sox"
    aubioonset -i "$WORK/clipch.wav" -H 64 -B 512 >"$WORK/clip-onsets.txt" || fail "aubioonset"
    scale=$(scale_of "$4" "$6")
    # The clip's 16 beats take 16 / scale host beats.
    loop=$(awk -v s="$scale" 'BEGIN { print 16 / s }')
    # Where the detector places the clip's own hits, so that its lateness on each cancels.
    $CLIPS expect "$WORK/clip-onsets.txt" "$6" "$scale" "$WORK/hits.tsv" "$clip" >"$WORK/hits-host.tsv" || fail "expect"
    [ "$(wc -l <"$WORK/hits-host.tsv")" -ge 12 ] || fail "the detector misses the hits of $clip itself"
    late=0
    $CLIPS onsets "$rec" "$channel" "$loop" "$WORK/hits-host.tsv" "$clip" "$WORK/onsets.txt" "$5" "$late" 10 \
        || { echo "FAIL: $clip at $4 BPM ($5 beats a bar) is off its lock"; failed=1; }
}

