#!/usr/bin/env bash
# Layers only point down: no file in loading/, analysis/ or labels/ includes a header from a
# floor above them (pipeline/, plugin/, render/, ui/, tools/).
# Usage: include_floors.sh SOURCE-ROOT
set -u
root=$1
lower="loading analysis labels"
upper_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](pipeline|plugin|render|ui|tools)/'

# Every offending #include line under the given folders, as FILE:LINE:TEXT.
offences() { grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' "$upper_pattern" "$@"; }

# The check must see an offence where there is one: a planted file, each spelling.
plant=$(mktemp -d)
trap 'rm -rf "$plant"' EXIT
printf '#include "pipeline/analysis_pipeline.hpp"\n' > "$plant/a.cpp"
printf '  #  include <ui/window.hpp>\n' > "$plant/b.hpp"
printf '#include "loading/byte_source.hpp"\n#include "analysis/fft_plan.hpp"\n' > "$plant/fine.cpp"
planted=$(offences "$plant" | wc -l)
if [ "$planted" -ne 2 ]; then
    echo "FAIL: the check found $planted of the 2 planted includes"
    exit 1
fi

found=0
for dir in $lower; do
    [ -d "$root/$dir" ] || { echo "FAIL: no $dir/ under $root"; exit 1; }
    if lines=$(offences "$root/$dir"); then
        echo "$lines" | sed "s#^$root/##; s#^#FAIL: #"
        found=1
    fi
done
[ "$found" -eq 0 ] && echo "ok: $lower include nothing from pipeline/, plugin/, render/, ui/ or tools/"
exit $found
