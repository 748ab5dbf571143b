#!/usr/bin/env bash
# The command-line program and the sync's library carry none of the plug-in framework's code: no
# symbol of its namespaces, and none of the window's or the audio server's libraries loaded.
# Usage: framework_free_check.sh PROGRAM-WITH-IT -- FILE...   (one that has it, then files that must not)
set -u
[ $# -ge 3 ] && [ "$2" = "--" ] || { echo "usage: $0 PROGRAM-WITH-IT -- FILE..." >&2; exit 2; }
with=$1
shift 2
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
has_framework_code() { nm -C "$1" 2>/dev/null | grep -Eq '(DISTRHO|DGL)::'; }
loads_framework_libraries() { readelf -d "$1" 2>/dev/null | grep -Eq 'NEEDED.*(libjack|libX11|libGL)\.'; }

# The checks must see the framework where it is.
check "$(basename "$with") has the framework's code" has_framework_code "$with"
check "$(basename "$with") loads the window's libraries" loads_framework_libraries "$with"
for f in "$@"; do
    check "$(basename "$f") has none of the framework's code" bash -c "! nm -C '$f' 2>/dev/null | grep -Eq '(DISTRHO|DGL)::'"
    check "$(basename "$f") loads none of the window's or audio server's libraries" \
        bash -c "! readelf -d '$f' 2>/dev/null | grep -Eq 'NEEDED.*(libjack|libX11|libGL)\.'"
done
echo "$fails failed"
[ "$fails" -eq 0 ]
