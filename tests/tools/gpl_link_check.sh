#!/usr/bin/env bash
# The GPL stretcher is linked into the command-line program only: the plug-in, the stand-alone
# program and the plain libraries neither load it nor carry its code.
# Usage: gpl_link_check.sh CLI [FILE...]   (the files that must stay free of it)
set -u
CLI=$1; shift
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
needs_stretcher() { readelf -d "$1" 2>/dev/null | grep -q 'NEEDED.*librubberband'; }
carries_stretcher() { nm -C "$1" 2>/dev/null | grep -q 'RubberBand::'; }

# The checks themselves must be able to see the library where it is.
check "the command-line program loads the stretcher" needs_stretcher "$CLI"
check "the command-line program calls into the stretcher" carries_stretcher "$CLI"
for f in "$@"; do
    check "$(basename "$f") does not load the stretcher" bash -c "! readelf -d '$f' 2>/dev/null | grep -q 'NEEDED.*librubberband'"
    check "$(basename "$f") has no stretcher code or references" bash -c "! nm -C '$f' 2>/dev/null | grep -q 'RubberBand::'"
done
echo "$fails failed"
[ "$fails" -eq 0 ]
