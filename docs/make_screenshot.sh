#!/usr/bin/env bash
# Remakes docs/screenshot.png: the stand-alone program with two clips analysed and synced, taken
# by the end-to-end test's machinery (virtual display, JACK dummy server, file dialog, sync press).
# Usage: docs/make_screenshot.sh [BUILD-DIR]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/tests/standalone/e2e_sync_test.sh" "$build/bin/tandro-lab-lite" "$root/docs/screenshot.png"
