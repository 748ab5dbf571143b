#!/usr/bin/env bash
# Layers only point down: every floor names the floors it may include from, and every quoted or
# angled #include in its files must land in its own floor or one of those. An include is placed
# by its first folder ("analysis/fft_plan.hpp"; "cli/..." is tools/), or, for a bare name
# ("TandroBridge.hpp"), by the folder beside the including file or else the floor that holds a
# file of that name; a name no floor holds is the system's or the framework's and is left alone.
# Usage: include_floors.sh SOURCE-ROOT
set -u
root=$1

# Each floor and the floors below it that it may include from.
rules=(
    "labels:"
    "loading:"
    "files:"
    "analysis:loading"
    "pipeline:analysis|loading"
    "audition:loading"
    "render:files|loading"
    "library:analysis|files"
    "sync:analysis|labels|loading|pipeline"
    "plugin:analysis|audition|labels|loading|pipeline|sync"
    "ui:analysis|labels|loading|plugin|sync"
    "standalone:plugin|ui"
    "tools:analysis|files|labels|library|loading|pipeline|render|sync"
)
floors=()
for rule in "${rules[@]}"; do floors+=("${rule%%:*}"); done

# Every source file under the floors of tree $1, as PATH FLOOR lines, lowest floor first.
file_index() {
    local floor
    for floor in "${floors[@]}"; do
        [ -d "$1/$floor" ] || continue
        find "$1/$floor" -type f \( -name '*.hpp' -o -name '*.h' -o -name '*.cpp' -o -name '*.c' \) \
            -printf "%p $floor\n"
    done
}

# Every include in the files of the floors under TREE that lands in a floor its own does not
# allow, as FILE:LINE:TEXT (lands in FLOOR/). Exits 0 when there is one, as grep does.
offences() { # TREE INDEX-FILE
    local tree=$1 index=$2 dirs=() floor
    for floor in "${floors[@]}"; do [ -d "$tree/$floor" ] && dirs+=("$tree/$floor"); done
    grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' "${dirs[@]}" |
    awk -v tree="$tree" -v rules="${rules[*]}" '
        FNR == NR {
            path = $1; floor = $2
            known[path] = floor
            name = path; sub(/.*\//, "", name)
            if (!(name in holder)) holder[name] = floor
            next
        }
        BEGIN {
            n = split(rules, list, " ")
            for (i = 1; i <= n; i++) {
                split(list[i], parts, ":")
                isfloor[parts[1]] = 1
                allowed[parts[1]] = "|" parts[1] "|" parts[2] "|"
            }
            isfloor["cli"] = 1
        }
        {
            split($0, f, ":")
            file = f[1]
            rel = substr(file, length(tree) + 2)
            from = rel; sub(/\/.*/, "", from)
            text = $0; sub(/^[^:]*:[^:]*:/, "", text)
            name = text; sub(/^[^<"]*[<"]/, "", name); sub(/[>"].*/, "", name)
            to = ""
            if (index(name, "/") > 0) {
                first = name; sub(/\/.*/, "", first)
                if (first == "cli") first = "tools"
                if (first in isfloor) to = first
            } else {
                dir = file; sub(/\/[^\/]*$/, "", dir)
                if ((dir "/" name) in known) to = from
                else if (name in holder) to = holder[name]
            }
            if (to != "" && index(allowed[from], "|" to "|") == 0) {
                print file ":" f[2] ":" text " (lands in " to "/)"
                bad = 1
            }
        }
        END { exit bad ? 0 : 1 }' "$index" -
}

index=$(mktemp)
plant=$(mktemp -d)
trap 'rm -rf "$plant" "$index"' EXIT

# The check must see an offence where there is one: planted files, each spelling, a bare name
# that only the plug-in's floor holds, and a bare name beside the file that is its own floor's.
mkdir -p "$plant/loading" "$plant/analysis" "$plant/plugin"
printf '#include "pipeline/analysis_pipeline.hpp"\n' > "$plant/loading/a.cpp"
printf '  #  include <ui/window.hpp>\n' > "$plant/loading/b.hpp"
printf '#include "Bridge.hpp"\n' > "$plant/analysis/c.cpp"
printf '\n' > "$plant/plugin/Bridge.hpp"
printf '#include "loading/byte_source.hpp"\n#include "Near.hpp"\n#include <vector>\n' > "$plant/analysis/fine.cpp"
printf '\n' > "$plant/analysis/Near.hpp"
file_index "$plant" > "$index"
planted=$(offences "$plant" "$index" | wc -l)
if [ "$planted" -ne 3 ]; then
    echo "FAIL: the check found $planted of the 3 planted includes"
    exit 1
fi

for floor in "${floors[@]}"; do
    [ -d "$root/$floor" ] || { echo "FAIL: no $floor/ under $root"; exit 1; }
done
file_index "$root" > "$index"
if lines=$(offences "$root" "$index"); then
    echo "$lines" | sed "s#^$root/##; s#^#FAIL: #"
    exit 1
fi
for rule in "${rules[@]}"; do
    allowed=${rule#*:}
    echo "ok: ${rule%%:*}/ includes from ${allowed:-no other floor}${allowed:+ only}" | sed 's/|/, /g'
done
