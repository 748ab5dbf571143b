#!/usr/bin/env bash
# Audition in a real host: the LV2 plug-in in jalv on a JACK dummy server, jack_transport as
# timebase master rolling at 100 BPM, a clip at 128 BPM in A minor loaded from a state folder
# with audition on and clip A shifted up two semitones; jack_rec records the plug-in's output,
# and our own analysis of the recording must find the host's tempo and the shifted key.
# Usage: audition_jack_test.sh LV2-DIR CLI
set -u
LV2_DIR=$(readlink -f "$1")
CLI=$(readlink -f "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../standalone/session_env.sh"
start_session_env || exit 1
fail() { echo "FAIL: $*"; for f in jalv transport rec; do echo "--- $f"; cat "$WORK/$f.log" 2>/dev/null; done; exit 1; }

HOST_BPM=100
# Clicks at 128 BPM over an A minor triad of harmonic-rich tones (the root an octave lower too),
# 44.1 kHz stereo, 12 s.
beat=$(awk 'BEGIN { printf "%.6f", 60 / 128 - 0.03 }')
sox -n -r 44100 -c 1 "$WORK/click.wav" synth 0.03 sine 1800 fade 0 0.03 0.025 pad 0 "$beat" repeat 25 || fail "sox"
sox -n -r 44100 -c 1 "$WORK/chord.wav" synth 12 triangle 110 triangle 220 triangle 261.63 triangle 329.63 channels 1
sox -m -v 0.6 "$WORK/click.wav" -v 0.3 "$WORK/chord.wav" -c 2 -b 16 "$WORK/clip.wav" trim 0 12 || fail "sox mix"

# The state a host would save: clip A, audition on at full level, clip A two semitones up.
mkdir -p "$WORK/state"
cat >"$WORK/state/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <urn:tandro:lab-lite> ;
	lv2:port [ lv2:symbol "audition" ; pset:value 1.0 ] ,
		[ lv2:symbol "audition_level" ; pset:value 0.0 ] ,
		[ lv2:symbol "shift_a" ; pset:value 2.0 ] ,
		[ lv2:symbol "follow_project" ; pset:value 1.0 ] ;
	state:state [
		<urn:tandro:lab-lite#file_a> <file://$WORK/clip.wav>
	] .
TTL

# Both read commands from their input, kept open (and quiet for jalv) until the end.
mkfifo "$WORK/transport.in" "$WORK/jalv.in"
jack_transport <"$WORK/transport.in" >"$WORK/transport.log" 2>&1 &
TRANSPORT_PID=$!
exec 8>"$WORK/transport.in"
LV2_PATH="$LV2_DIR" jalv -n tandro -l "$WORK/state" urn:tandro:lab-lite <"$WORK/jalv.in" >"$WORK/jalv.log" 2>&1 &
JALV_PID=$!
exec 7>"$WORK/jalv.in"
stop_hosts() {
    exec 7>&- 8>&-
    end_processes "$JALV_PID" "$TRANSPORT_PID"
    stop_session_env
}
trap stop_hosts EXIT
# The timebase master, rolling, so the plug-in sees a bar/beat position.
printf 'master\ntempo %s\nplay\n' "$HOST_BPM" >&8
wait_for "jack_lsp | grep -q '^tandro:'" 300 || fail "jalv did not start the plug-in"
out_ports=$(jack_lsp | grep '^tandro:' | grep -i 'out' | head -n2 | tr '\n' ' ')
[ -n "$out_ports" ] || fail "no output ports: $(jack_lsp)"

# The clip loads, is analysed and decoded for audition: wait until the output carries sound.
sounding() {
    rm -f "$WORK/probe.wav"
    # shellcheck disable=SC2086
    timeout 10 jack_rec -f "$WORK/probe.wav" -d 1 -b 16 $out_ports >/dev/null 2>&1
    awk -v m="$(sox "$WORK/probe.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')" 'BEGIN { exit !(m > 0.05) }'
}
wait_for sounding 60 || fail "audition never sounded"

# shellcheck disable=SC2086
timeout 60 jack_rec -f "$WORK/rec.wav" -d 20 -b 16 $out_ports >"$WORK/rec.log" 2>&1 || fail "jack_rec"
json=$("$CLI" analyze --no-cache --json "$WORK/rec.wav") || fail "analysis of the recording: $json"
echo "$json"
bpm=$(echo "$json" | /usr/bin/python3 -c 'import json,sys; c=json.loads(sys.stdin.readline()); print(c["detectedBpm"])')
key=$(echo "$json" | /usr/bin/python3 -c 'import json,sys; c=json.loads(sys.stdin.readline()); print(c["key"], c["mode"])')
awk -v b="$bpm" -v h="$HOST_BPM" 'BEGIN { exit !(b > h * 0.995 && b < h * 1.005) }' \
    || fail "recorded tempo $bpm BPM, host $HOST_BPM BPM"
[ "$key" = "B MIN" ] || fail "recorded key $key, want B MIN (A minor two semitones up)"
echo "ok: the recording plays at $bpm BPM in $key"
