#!/usr/bin/env bash
# Rebuilds the two embedded Rajdhani subsets from the npm package @expo-google-fonts/rajdhani.
# The window draws only these 98 characters: the space, printable ASCII without $ ^ ` ~,
# and ° ± × ÷ – — •. Needs npm and python3-fonttools. Usage: resources/make_fonts.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent @expo-google-fonts/rajdhani@0.4.1 >/dev/null && tar xzf ./*.tgz)
pkg="$work/package"
unicodes="U+0020-0023,U+0025-005D,U+005F,U+0061-007D,U+00B0,U+00B1,U+00D7,U+00F7,U+2013,U+2014,U+2022"
# Debian ships the fontTools module without the pyftsubset wrapper.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
subset() {
    "$py" -m fontTools.subset "$1" --unicodes="$unicodes" --output-file="$2" \
        --layout-features='kern' --name-IDs='*' --no-hinting --desubroutinize
}
subset "$pkg/700Bold/Rajdhani_700Bold.ttf" "$here/fonts/Rajdhani-Bold-subset.ttf"
subset "$pkg/400Regular/Rajdhani_400Regular.ttf" "$here/fonts/Rajdhani-Regular-subset.ttf"
cp "$pkg/LICENSE_FONT" "$here/fonts/OFL.txt"
ls -l "$here/fonts"
