#!/usr/bin/env bash
# The Debian package: lintian has no error to report, dpkg installs it, lv2ls finds the plug-in
# in /usr/lib/lv2, the CLI runs with its manual page and bash completion in place, and dpkg -r
# takes every file away again. Needs root; changes the system only for the time of the test.
# Usage: package_test.sh PATH-TO-DEB
set -u
DEB=$(realpath "$1")
PKG=$(dpkg-deb -f "$DEB" Package)
WORK=$(mktemp -d)
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
installed() { dpkg-query -W -f='${Status}' "$PKG" 2>/dev/null | grep -q "ok installed"; }
# dpkg refuses to wait for its lock; another apt or dpkg run may hold it for a while.
dpkg_run() {
    local try
    for try in $(seq 60); do
        dpkg "$@" >"$WORK/dpkg.log" 2>&1 && return 0
        grep -q "lock" "$WORK/dpkg.log" || { cat "$WORK/dpkg.log"; return 1; }
        sleep 5
    done
    cat "$WORK/dpkg.log"
    return 1
}
cleanup() {
    installed && dpkg_run -r "$PKG"
    rm -rf "$WORK"
}
trap cleanup EXIT
# The analysis cache stays in this run's folder, never the user's.
export XDG_CACHE_HOME="$WORK/cache"
# A home of its own, so that lv2ls sees no ~/.lv2 but the system folders.
export HOME=$WORK/home
mkdir -p "$HOME"
unset LV2_PATH

lintian --pedantic --display-info --fail-on error "$DEB" >"$WORK/lintian.txt" 2>&1
status=$?
grep -v "running with root privileges" "$WORK/lintian.txt" | sed 's/^/lintian: /'
check "lintian reports no error" [ "$status" -eq 0 ]
check "lintian has no E: line" bash -c "! grep -q '^E:' '$WORK/lintian.txt'"

dpkg-deb -f "$DEB" Depends >"$WORK/depends.txt"
check "dependencies computed from the binaries" grep -q "libflac" "$WORK/depends.txt"
check "the LGPL decoder library is a dependency, not bundled" grep -q "libmpg123" "$WORK/depends.txt"
check "the LGPL tag library is a dependency, not bundled" grep -q "libtag1v5" "$WORK/depends.txt"

if installed; then
    echo "note: $PKG was installed before the test; removing it first"
    dpkg_run -r "$PKG"
fi
dpkg_run -i "$DEB"
check "dpkg -i installs the package" installed

dpkg -L "$PKG" >"$WORK/files.txt"
for f in /usr/bin/tandro-lab-lite /usr/bin/tandro-lab-lite-cli \
         /usr/lib/lv2/TandroLitePlugin.lv2/manifest.ttl \
         /usr/lib/vst3/TandroLitePlugin.vst3/Contents/x86_64-linux/TandroLitePlugin.so \
         /usr/lib/clap/TandroLitePlugin.clap \
         /usr/share/applications/tandro-lab-lite.desktop \
         /usr/share/icons/hicolor/256x256/apps/tandro-lab-lite.png \
         /usr/share/man/man1/tandro-lab-lite-cli.1.gz /usr/share/man/man1/tandro-lab-lite.1.gz \
         /usr/share/bash-completion/completions/tandro-lab-lite-cli \
         "/usr/share/doc/$PKG/copyright" "/usr/share/doc/$PKG/changelog.gz"; do
    check "installed $f" grep -qxF "$f" "$WORK/files.txt"
done
check "copyright holds our licence" grep -q "^ISC License" "/usr/share/doc/$PKG/copyright"
check "copyright holds the third-party notices" grep -q "libmpg123" "/usr/share/doc/$PKG/copyright"

uri=$(sed -n 's/^<\(urn:[^>]*\)>$/\1/p' /usr/lib/lv2/TandroLitePlugin.lv2/manifest.ttl | head -n1)
lv2ls >"$WORK/lv2ls.txt" 2>&1
check "lv2ls lists the plug-in" grep -qxF "$uri" "$WORK/lv2ls.txt"

scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n1)
if [ -n "$scanner" ]; then
    LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f /usr/lib/vst3/TandroLitePlugin.vst3 >"$WORK/scan.txt" 2>&1
    check "Ardour's VST3 scanner loads the bundle in /usr/lib/vst3" grep -q "Found Plugin: TANDRO LAB LITE" "$WORK/scan.txt"
else
    check "Ardour's VST3 scanner is installed" false
fi

/usr/bin/tandro-lab-lite-cli --version >"$WORK/version.txt"
check "the CLI runs" grep -q "^tandro-lab-lite-cli [0-9]" "$WORK/version.txt"
sox -n -r 44100 -c 2 -b 16 "$WORK/a.wav" synth 4 sine A3 sine C4 vol 0.3
/usr/bin/tandro-lab-lite-cli analyze "$WORK/a.wav" >"$WORK/analyze.txt"
check "the installed CLI analyses a clip" [ "$(cut -f1 "$WORK/analyze.txt")" = "$WORK/a.wav" ]
check "man finds the CLI's page" [ "$(man -w tandro-lab-lite-cli 2>/dev/null)" = /usr/share/man/man1/tandro-lab-lite-cli.1.gz ]
# bash-completion loads a command's completion from its system folder on first use.
bash -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader tandro-lab-lite-cli
    COMP_WORDS=(tandro-lab-lite-cli analyze --key-notation "")
    COMP_CWORD=3 COMP_LINE="tandro-lab-lite-cli analyze --key-notation " COMP_POINT=${#COMP_LINE}
    "$(complete -p tandro-lab-lite-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")" tandro-lab-lite-cli "" --key-notation
    echo "${COMPREPLY[*]}"' >"$WORK/completion.txt" 2>&1
check "bash completion loads from the system folder" [ "$(cat "$WORK/completion.txt")" = "standard sharps flats camelot openkey" ]

dpkg_run -r "$PKG"
check "dpkg -r removes the package" bash -c "! dpkg-query -W -f='\${Status}' '$PKG' 2>/dev/null | grep -q 'ok installed'"
left=()
while IFS= read -r f; do
    # Shared folders (/usr/bin, /usr/share/man, ...) stay; everything of ours must be gone.
    if [ -d "$f" ] && [ ! -L "$f" ]; then
        case $f in *[Tt]andro*) left+=("$f") ;; esac
    elif [ -e "$f" ] || [ -L "$f" ]; then
        left+=("$f")
    fi
done <"$WORK/files.txt"
check "dpkg -r leaves nothing behind" [ ${#left[@]} -eq 0 ]
[ ${#left[@]} -eq 0 ] || printf 'left: %s\n' "${left[@]}"
lv2ls >"$WORK/lv2ls-after.txt" 2>&1
check "lv2ls no longer lists the plug-in" bash -c "! grep -qxF '$uri' '$WORK/lv2ls-after.txt'"

echo "$fails failed"
[ "$fails" -eq 0 ]
