#!/usr/bin/env bash
# Debian's qtractor scans the CLAP plug-in with its own scanner, as it does when it looks for
# plug-ins: the scanner loads the file, creates and initialises an instance and reports its name,
# audio ports, parameters and what it offers (a window, extensions, real-time processing).
# Usage: qtractor_scan_test.sh PATH-TO-CLAP
set -u
clap=$(readlink -f "$1")
scan=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan 2>/dev/null | head -n1)
[ -n "$scan" ] || { echo "FAIL: qtractor's plug-in scanner is missing (apt-get install qtractor)"; exit 1; }
# The scanner reads "TYPE:PATH" lines and answers one line per plug-in in the file.
out=$(echo "CLAP:$clap" | QT_QPA_PLATFORM=offscreen timeout 60 "$scan" 2>&1)
echo "$out"
# Name | audio ins:outs | MIDI ins:outs | controls in:out | features | file | index | id
expected="CLAP|TANDRO LAB LITE|2:2|0:0|7:0|GUI,EXT,RT|$clap|0|"
lines=$(printf '%s\n' "$out" | grep -c '^CLAP|')
[ "$lines" -eq 1 ] || { echo "FAIL: expected one plug-in, got $lines"; exit 1; }
case $(printf '%s\n' "$out" | grep '^CLAP|') in
"$expected"*) echo "PASS" ;;
*) echo "FAIL: expected a line starting $expected"; exit 1 ;;
esac
