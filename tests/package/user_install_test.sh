#!/usr/bin/env bash
# The README's user install, into a temporary home: the LV2 bundle lands in ~/.lv2, where lv2ls
# finds it with the default LV2 path, the VST3 bundle in ~/.vst3, where Ardour's VST3
# scanner loads it, and the CLAP plug-in in ~/.clap. Reconfigures BUILD_DIR for the install and puts its plug-in folders back after.
# Usage: user_install_test.sh BUILD_DIR
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
restore() {
    cmake -S "$SRC" -B "$BUILD" -DTANDRO_LV2_INSTALL_DIR=lib/lv2 -DTANDRO_VST3_INSTALL_DIR=lib/vst3 \
        -DTANDRO_CLAP_INSTALL_DIR=lib/clap >/dev/null
    rm -rf "$WORK"
}
trap restore EXIT

export HOME=$WORK/home
mkdir -p "$HOME"
unset LV2_PATH VST3_PATH XDG_DATA_HOME

# The documented line, less the build that has already run.
cmake -S "$SRC" -B "$BUILD" -DTANDRO_LV2_INSTALL_DIR="$HOME/.lv2" -DTANDRO_VST3_INSTALL_DIR="$HOME/.vst3" \
  -DTANDRO_CLAP_INSTALL_DIR="$HOME/.clap" >/dev/null &&
  cmake --build "$BUILD" >/dev/null &&
  cmake --install "$BUILD" --prefix "$HOME/.local" >"$WORK/install.log"
check "user install succeeds" [ $? -eq 0 ]

check "LV2 bundle in ~/.lv2" [ -f "$HOME/.lv2/TandroLitePlugin.lv2/manifest.ttl" ]
check "VST3 bundle in ~/.vst3" [ -d "$HOME/.vst3/TandroLitePlugin.vst3/Contents" ]
check "CLAP plug-in in ~/.clap" [ -f "$HOME/.clap/TandroLitePlugin.clap" ]
check "program in ~/.local/bin" [ -x "$HOME/.local/bin/tandro-lab-lite" ]
check "CLI in ~/.local/bin" [ -x "$HOME/.local/bin/tandro-lab-lite-cli" ]
check "desktop entry in ~/.local/share/applications" [ -f "$HOME/.local/share/applications/tandro-lab-lite.desktop" ]
check "nothing under ~/.local/lib, where no host looks" [ ! -e "$HOME/.local/lib" ]

uri=$(sed -n 's/^<\(urn:[^>]*\)>$/\1/p' "$HOME/.lv2/TandroLitePlugin.lv2/manifest.ttl" | head -n1)
check "manifest names the plug-in" [ -n "$uri" ]
lv2ls >"$WORK/lv2ls.txt" 2>&1
check "lv2ls lists the plug-in with the default LV2 path" grep -qxF "$uri" "$WORK/lv2ls.txt"
lv2info "$uri" >"$WORK/lv2info.txt" 2>&1
check "lv2ls found it in ~/.lv2" grep -qF "Bundle:            file://$HOME/.lv2/TandroLitePlugin.lv2/" "$WORK/lv2info.txt"

# Ardour looks in ~/.vst3 among its default VST3 folders and hands each bundle to its scanner.
scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n1)
check "Ardour's VST3 scanner is installed" [ -n "$scanner" ]
if [ -n "$scanner" ]; then
    mapfile -t bundles < <(find "$HOME/.vst3" -mindepth 1 -maxdepth 1 -name '*.vst3')
    check "one VST3 bundle in ~/.vst3" [ ${#bundles[@]} -eq 1 ]
    LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f -v "${bundles[@]}" >"$WORK/scan.txt" 2>&1
    check "the scanner loads the bundle" [ $? -eq 0 ]
    check "the scanner finds the plug-in" grep -q "Found Plugin: TANDRO LAB LITE" "$WORK/scan.txt"
    check "the scanner caches it" bash -c "ls '$HOME'/.cache/ardour*/vst/*.v3i >/dev/null 2>&1"
    [ $fails -eq 0 ] || cat "$WORK/scan.txt"
fi

echo "$fails failed"
[ "$fails" -eq 0 ]
