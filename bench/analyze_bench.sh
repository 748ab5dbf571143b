#!/bin/sh
# Whole-process cost of `analyze` on one 10-minute 44.1 kHz stereo clip in each format, side
# by side with a reference doing less: `soundstretch -bpm` (tempo only) on the WAV, and the
# reference decoder decoding alone (`flac -d`, `mpg123 -s`, `oggdec`) on the compressed
# files. CPU is user + system time of the whole process, wall the time from starting it to its
# end; medians of RUNS runs, ours and the reference alternating so both see the same load.
# Peak memory is the largest resident set, from a second run of each under GNU time.
# Usage: bench/analyze_bench.sh [RUNS] [PATH-TO-CLI]   (default 5, build/release/bin/...)
# Needs: python3, time (GNU, /usr/bin/time), sox, flac, lame, mpg123, vorbis-tools (oggenc, oggdec), soundstretch.
set -eu
runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${2:-$root/build/release/bin/tandro-lab-lite-cli}
[ -x "$cli" ] || { echo "build the command-line tool first (cmake --build build/release --target tandro-lab-lite-cli)" >&2; exit 1; }
for tool in python3 /usr/bin/time sox flac lame mpg123 oggenc oggdec soundstretch; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "making 10-minute test files in $tmp ..."
# Music-like material: a pulsing chord under pink noise, different on each side.
sox -D -n -r 44100 -c 2 -b 16 "$tmp/clip.wav" synth 600 pinknoise sine 220 sine 277 tremolo 2.2 80 \
    remix 1v0.3,2v0.2 1v0.2,2v0.3 gain -3
flac -s -f "$tmp/clip.wav" -o "$tmp/clip.flac"
lame --quiet -b 192 "$tmp/clip.wav" "$tmp/clip.mp3"
oggenc -Q -q 5 "$tmp/clip.wav" -o "$tmp/clip.ogg"

echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
python3 - "$runs" "$cli" "$tmp" <<'PY'
import os, statistics, subprocess, sys, time

runs, cli, tmp = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def measure(argv):
    """CPU seconds (user + system) and wall seconds of one run started straight from here (the
    kernel's own count for the process and its threads), then the peak resident MB of a second
    run under GNU time: a child forked from this interpreter would report the interpreter's
    resident high-water mark as its own."""
    null = open(os.devnull, "wb")
    start = time.monotonic()
    child = subprocess.Popen(argv, stdout=null, stderr=null)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if status != 0:
        sys.exit("failed: " + " ".join(argv))
    report = os.path.join(tmp, "time.txt")
    if subprocess.call(["/usr/bin/time", "-o", report, "-f", "%M"] + argv, stdout=null, stderr=null) != 0:
        sys.exit("failed: " + " ".join(argv))
    kb = open(report).read().split()[-1]
    return usage.ru_utime + usage.ru_stime, wall, float(kb) / 1024.0

cases = [
    ("wav", "soundstretch -bpm", ["soundstretch", f"{tmp}/clip.wav", "-bpm"], 0.35),
    ("flac", "flac -d", ["flac", "-s", "-d", "-f", "-o", os.devnull, f"{tmp}/clip.flac"], 1.10),
    ("mp3", "mpg123 -s", ["mpg123", "-q", "-s", f"{tmp}/clip.mp3"], 1.10),
    ("ogg", "oggdec", ["oggdec", "-Q", "-o", os.devnull, f"{tmp}/clip.ogg"], 1.10),
]
print(f"{'format':6} {'ours_cpu':>9} {'ours_wall':>9} {'ours_MB':>8} {'ref_cpu':>8} {'ref_wall':>8} {'ref_MB':>7}"
      f" {'cpu_ratio':>9} {'target':>6} {'wall/cpu':>8}  reference")
for fmt, name, ref, target in cases:
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(measure([cli, "analyze", "--no-cache", f"{tmp}/clip.{fmt}"]))
        theirs.append(measure(ref))
    med = lambda rows, i: statistics.median(r[i] for r in rows)
    oc, ow, om = med(ours, 0), med(ours, 1), max(r[2] for r in ours)
    rc, rw, rm = med(theirs, 0), med(theirs, 1), max(r[2] for r in theirs)
    print(f"{fmt:6} {oc:9.3f} {ow:9.3f} {om:8.1f} {rc:8.3f} {rw:8.3f} {rm:7.1f} {oc / rc:9.2f} {target:6.2f}"
          f" {ow / oc:8.2f}  {name}")
print("cpu_ratio = our CPU / the reference's CPU; wall/cpu = our wall time / our CPU time"
      " (below 1 when the second core helps; only meaningful on an idle machine)")
PY
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
