#!/usr/bin/env bash
# Layers only point down: no file in loading/, analysis/ or labels/ includes a header from a
# floor above them (pipeline/, plugin/, render/, ui/, tools/); loading/ includes nothing from
# analysis/ either, plugin/ nothing from ui/, since the window sits above the plug-in, and the
# command line's library/ nothing from the plug-in, the window or the programs; files/, which
# writes a user's files safely, includes no other floor, and library/ and render/ stand on it,
# not on each other.
# Usage: include_floors.sh SOURCE-ROOT
set -u
root=$1

# Each floor and the folders it must not include from.
rules=(
    "loading:analysis|pipeline|plugin|render|ui|tools"
    "analysis:pipeline|plugin|render|ui|tools"
    "labels:pipeline|plugin|render|ui|tools"
    "plugin:ui|tools"
    "library:render|plugin|ui|tools"
    "files:labels|loading|analysis|pipeline|render|audition|library|plugin|ui|standalone|tools"
    "render:library|plugin|ui|tools"
)

# Every #include line naming one of FOLDERS under the given paths, as FILE:LINE:TEXT.
offences() { # FOLDERS PATH...
    local pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($1)/"
    shift
    grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' "$pattern" "$@"
}

# The check must see an offence where there is one: a planted file, each spelling.
plant=$(mktemp -d)
trap 'rm -rf "$plant"' EXIT
printf '#include "pipeline/analysis_pipeline.hpp"\n' > "$plant/a.cpp"
printf '  #  include <ui/window.hpp>\n' > "$plant/b.hpp"
printf '#include "loading/byte_source.hpp"\n#include "analysis/fft_plan.hpp"\n' > "$plant/fine.cpp"
planted=$(offences "pipeline|plugin|render|ui|tools" "$plant" | wc -l)
if [ "$planted" -ne 2 ]; then
    echo "FAIL: the check found $planted of the 2 planted includes"
    exit 1
fi

found=0
for rule in "${rules[@]}"; do
    dir=${rule%%:*}
    above=${rule#*:}
    [ -d "$root/$dir" ] || { echo "FAIL: no $dir/ under $root"; exit 1; }
    if lines=$(offences "$above" "$root/$dir"); then
        echo "$lines" | sed "s#^$root/##; s#^#FAIL: #"
        found=1
    else
        echo "ok: $dir/ includes nothing from ${above//|/, }"
    fi
done
exit $found
