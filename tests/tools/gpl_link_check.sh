#!/usr/bin/env bash
# The GPL stretcher is linked into the programs that play or write stretched audio (the
# command-line program, the plug-in and the stand-alone program) and into nothing else: the plain
# libraries neither load it nor carry its code.
# Usage: gpl_link_check.sh PROGRAM... -- FILE...   (programs that link it, then files that must not)
set -u
linking=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do linking+=("$1"); shift; done
[ $# -gt 0 ] && shift
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
needs_stretcher() { readelf -d "$1" 2>/dev/null | grep -q 'NEEDED.*librubberband'; }
carries_stretcher() { nm -C "$1" 2>/dev/null | grep -q 'RubberBand::'; }

# The checks themselves must be able to see the library where it is.
for f in "${linking[@]}"; do
    check "$(basename "$f") loads the stretcher" needs_stretcher "$f"
    check "$(basename "$f") calls into the stretcher" carries_stretcher "$f"
done
for f in "$@"; do
    check "$(basename "$f") does not load the stretcher" bash -c "! readelf -d '$f' 2>/dev/null | grep -q 'NEEDED.*librubberband'"
    check "$(basename "$f") has no stretcher code or references" bash -c "! nm -C '$f' 2>/dev/null | grep -q 'RubberBand::'"
done
echo "$fails failed"
[ "${#linking[@]}" -gt 0 ] && [ "$fails" -eq 0 ]
