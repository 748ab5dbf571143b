#!/usr/bin/env bash
# What an LV2 host reads about the controls: lv2info shows the shifts as integers and the switches
# as toggles; the tempo's unit is units:bpm and the shifts' units:semitone12TET (lv2info prints no
# units, so the plug-in's TTL is read for those, port by port).
# Usage: lv2_metadata_test.sh FOLDER-HOLDING-TandroLitePlugin.lv2
set -u
LV2_DIR=$(realpath "$1")
TTL=$LV2_DIR/TandroLitePlugin.lv2/TandroLitePlugin.ttl
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}

HOME=$WORK LV2_PATH=$LV2_DIR lv2info urn:tandro:lab-lite >"$WORK/lv2info.txt" 2>&1
check "lv2info reads the bundle" [ $? -eq 0 ]
# lv2info_port SYMBOL: the lines of one port in lv2info's listing.
lv2info_port() { awk -v sym="$1" '/^\tPort [0-9]+:/ {p = ""} {p = p $0 "\n"} $1 == "Symbol:" && $2 == sym {found = 1} found && /^$/ {printf "%s", p; exit}' "$WORK/lv2info.txt"; }
# ttl_port SYMBOL: the TTL block of one control port, from its symbol to its closing bracket.
ttl_port() { awk -v sym="lv2:symbol \"$1\" ;" 'index($0, sym) {on = 1} on {print} on && /^ *\] *[;,.]/ {exit}' "$TTL"; }

# symbol | integer | toggled | unit (or -)
while IFS='|' read -r symbol integer toggled unit; do
    info=$(lv2info_port "$symbol")
    check "lv2info lists $symbol" [ -n "$info" ]
    has() { grep -q "lv2core#$1\$" <<<"$info"; }
    if [ "$integer" = yes ]; then check "$symbol is an integer" has integer
    else check "$symbol is not an integer" bash -c "! grep -q 'lv2core#integer' <<<'$info'"; fi
    if [ "$toggled" = yes ]; then check "$symbol is a toggle" has toggled
    else check "$symbol is not a toggle" bash -c "! grep -q 'lv2core#toggled' <<<'$info'"; fi
    block=$(ttl_port "$symbol")
    if [ "$unit" = - ]; then check "$symbol has no unit" bash -c "! grep -q 'unit:unit' <<<'$block'"
    else check "$symbol is in unit:$unit" grep -qxE " *unit:unit unit:$unit ;" <<<"$block"; fi
done <<'TABLE'
project_bpm|no|no|bpm
shift_a|yes|no|semitone12TET
shift_b|yes|no|semitone12TET
follow_project|no|yes|-
audition|no|yes|-
audition_level|no|no|db
audition_engine|yes|no|-
TABLE

echo "$fails failed"
[ "$fails" -eq 0 ]
