#!/bin/sh
# Wall and CPU time of `sync` on two 10-minute 44.1 kHz stereo WAVs, beside another build of the
# command-line tool (an older one, say), run alternately so both see the same load; and whether
# the two print the same plan, byte for byte.
# Usage: bench/sync_bench.sh OTHER-CLI [RUNS] [PATH-TO-CLI]   (default 1, build/release/bin/...)
# Needs: python3, sox.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 OTHER-CLI [RUNS] [PATH-TO-CLI]" >&2; exit 2; }
other=$1
runs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${3:-$root/build/release/bin/tandro-lab-lite-cli}
for c in "$cli" "$other"; do
    [ -x "$c" ] || { echo "no program at $c" >&2; exit 1; }
done
command -v sox >/dev/null || { echo "needs sox" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "making two 10-minute test files in $tmp ..."
# Music-like material, a different pulse and chord in each clip.
sox -D -n -r 44100 -c 2 -b 16 "$tmp/a.wav" synth 600 pinknoise sine 220 sine 277 tremolo 2.2 80 \
    remix 1v0.3,2v0.2 1v0.2,2v0.3 gain -3
sox -D -n -r 44100 -c 2 -b 16 "$tmp/b.wav" synth 600 pinknoise sine 196 sine 247 tremolo 1.9 80 \
    remix 1v0.3,2v0.2 1v0.2,2v0.3 gain -3

echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
python3 - "$runs" "$cli" "$other" "$tmp" <<'PY'
import os, statistics, subprocess, sys, time

runs, cli, other, tmp = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]

def measure(program, out):
    """Wall seconds and CPU seconds (user + system, the process and its threads) of one run."""
    with open(out, "wb") as sink:
        start = time.monotonic()
        child = subprocess.Popen([program, "sync", "--json", f"{tmp}/a.wav", f"{tmp}/b.wav"],
                                 stdout=sink, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"failed: {program} sync")
    return wall, usage.ru_utime + usage.ru_stime

ours, theirs = [], []
for _ in range(runs):
    ours.append(measure(cli, f"{tmp}/ours.json"))
    theirs.append(measure(other, f"{tmp}/theirs.json"))
same = open(f"{tmp}/ours.json", "rb").read() == open(f"{tmp}/theirs.json", "rb").read()
wall = statistics.median(w for w, _ in ours)
wall_other = statistics.median(w for w, _ in theirs)
cpu = statistics.median(c for _, c in ours)
cpu_other = statistics.median(c for _, c in theirs)
print(f"{'':8} {'wall_s':>8} {'cpu_s':>8}")
print(f"{'this':8} {wall:8.2f} {cpu:8.2f}")
print(f"{'other':8} {wall_other:8.2f} {cpu_other:8.2f}")
print(f"wall ratio this/other: {wall / wall_other:.2f}; the plans are {'the same' if same else 'DIFFERENT'}")
sys.exit(0 if same else 1)
PY
