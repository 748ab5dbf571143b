#!/usr/bin/env bash
# CPU time of the window's frames (pulse, content, resize) at the default size under Mesa's
# software OpenGL on a private virtual display.
# Usage: bench/ui_frame_bench.sh [TICKS]   (idle ticks per kind; TANDRO_BUILD: build dir, default
# build/; configure it with -DTANDRO_BUILD_BENCH=ON and build ui_frame_bench).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TANDRO_BUILD:-$root/build}
bench="$build/bench/ui_frame_bench"
[ -x "$bench" ] || { echo "build ui_frame_bench first (-DTANDRO_BUILD_BENCH=ON, ninja -C $build ui_frame_bench)" >&2; exit 1; }
# Rasterise on the calling thread, so the UI thread's CPU time is the whole frame's (the display
# server's copy of the swapped frame is not counted). Set LP_NUM_THREADS to compare.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
exec "$root/tests/ui/run_with_xvfb.sh" "$bench" "${1:-600}"
