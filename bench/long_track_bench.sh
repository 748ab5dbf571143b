#!/usr/bin/env bash
# analyze on a 90-minute track (a DJ's extended mix), streamed: CPU seconds per 10 minutes of
# audio and peak resident memory, against the goals of 2 s per 10 minutes and 32 MB. Writes the
# track in each format asked for (about 1 GB for the WAV and the AIFF) into a temporary folder.
# Usage: long_track_bench.sh PATH-TO-CLI [wav|aiff|flac|mp3|ogg ...]   (default: all five)
set -eu
CLI=$(readlink -f "$1")
shift
if [ $# -gt 0 ]; then FORMATS=("$@"); else FORMATS=(wav aiff flac mp3 ogg); fi
MINUTES=90
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# Ten seconds at 120 BPM over an A minor triad, repeated to the whole length.
sox -n -r 44100 -c 1 click.wav synth 0.03 sine 1800 fade 0 0.03 0.025 pad 0 0.47 repeat 19
sox -n -r 44100 -c 1 chord.wav synth 10 sine 220 sine 261.63 sine 329.63 channels 1
sox -m -v 0.8 click.wav -v 0.3 chord.wav -c 2 -b 16 segment.wav
sox segment.wav track.wav repeat $((MINUTES * 6 - 1))

printf '%-6s %9s %12s %8s  %s\n' format cpu_s cpu_per_10m peak_MB verdict
status=0
for format in "${FORMATS[@]}"; do
    case $format in
    wav) ;;
    mp3) lame --quiet track.wav track.mp3 ;; # sox writes MP3 only with an extra format package
    *) sox track.wav "track.$format" ;;
    esac
    /usr/bin/time -v "$CLI" analyze --no-cache "track.$format" >/dev/null 2>time.txt
    awk -v f="$format" -v m="$MINUTES" '
        /User time/ { u = $NF } /System time/ { s = $NF } /Maximum resident/ { r = $NF }
        END { c = u + s; per = c * 10 / m; mb = r / 1024
              ok = per <= 2 && mb <= 32
              printf "%-6s %9.2f %12.3f %8.1f  %s\n", f, c, per, mb, ok ? "within" : "OVER"
              exit !ok }' time.txt || status=1
done
exit $status
