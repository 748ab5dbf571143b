#!/usr/bin/env bash
# The portable release tarball (scripts/make-release.sh), unpacked into a temporary folder: every
# ELF file needs only the system libraries of packaging/portable/system_libraries.txt or
# libraries carried beside it and found through its run path $ORIGIN; no symbol needs a glibc
# newer than 2.34; the bundles load from the unpacked folder in lv2ls, lv2info, jalv and Ardour's
# VST3 scanner; the stand-alone program starts, the command-line program analyses each format.
# Usage: release_tarball_test.sh TARBALL
set -u
TARBALL=$(realpath "$1")
SRC=$(cd "$(dirname "$0")/../.." && pwd)
GLIBC_FLOOR=2.34
# TagLib, carried, uses the system's C++ runtime; GCC 5's is the newest it may ask for.
GLIBCXX_FLOOR=3.4.21
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fails=0
check() { # check DESCRIPTION CONDITION...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
# version_le A B: dotted version A is not newer than B.
version_le() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n1)" = "$2" ]; }
highest() { grep -oE "\\(?$1_[0-9.]+" | sed "s/.*$1_//" | sort -uV | tail -n1; }

export HOME=$WORK/home XDG_CACHE_HOME=$WORK/cache
mkdir -p "$HOME" "$WORK/unpacked"
unset LV2_PATH VST3_PATH LD_LIBRARY_PATH

tar -C "$WORK/unpacked" -xJf "$TARBALL"
check "tarball unpacks" [ $? -eq 0 ]
top=$(find "$WORK/unpacked" -mindepth 1 -maxdepth 1 -type d)
check "one folder named as the tarball" [ "$(basename "$top").tar.xz" = "$(basename "$TARBALL")" ]
for f in LICENSE THIRD_PARTY_NOTICES README bin/tandro-lab-lite bin/tandro-lab-lite-cli \
         lv2/TandroLitePlugin.lv2/manifest.ttl lv2/TandroLitePlugin.lv2/TandroLitePlugin.so \
         vst3/TandroLitePlugin.vst3/Contents/x86_64-linux/TandroLitePlugin.so clap/TandroLitePlugin.clap; do
    check "tarball carries $f" [ -f "$top/$f" ]
done

# who_may_need SONAME: the second column of the list, or nothing when it is not a system library.
who_may_need() { awk -v lib="$1" '$1 == lib {print $2}' "$SRC/packaging/portable/system_libraries.txt"; }
ours="tandro-lab-lite tandro-lab-lite-cli TandroLitePlugin.so TandroLitePlugin.clap"

mapfile -t elves < <(find "$top" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF"' _ {} \; -print | sort)
check "seven or more ELF files (five binaries and what they carry)" [ ${#elves[@]} -ge 7 ]
floor=0
for elf in "${elves[@]}"; do
    rel=${elf#"$top"/}
    name=$(basename "$elf")
    dir=$(dirname "$elf")
    runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    # Exactly $ORIGIN: an empty entry would be the current folder.
    check "$rel has the run path \$ORIGIN" [ "$runpath" = '$ORIGIN' ]
    bad=()
    for lib in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        who=$(who_may_need "$lib")
        case "$who" in
            any) ;;
            carried) [[ " $ours " != *" $name "* ]] || bad+=("$lib") ;;
            "") [ -f "$dir/$lib" ] || bad+=("$lib (not carried)") ;;
            *) [ "$who" = "$name" ] || bad+=("$lib") ;;
        esac
    done
    check "$rel needs only the system list or what is beside it" [ ${#bad[@]} -eq 0 ]
    [ ${#bad[@]} -eq 0 ] || echo "  outside the list: ${bad[*]}"

    # The loader's own answer: everything found, and each library carried beside it loaded
    # from there, not from the system's copy of the same name.
    ldd -r "$elf" >"$WORK/ldd.txt" 2>&1
    check "$rel: the loader finds every library and symbol" \
        bash -c "! grep -E 'not found|undefined symbol' '$WORK/ldd.txt'"
    outside=$(awk '/=>/ {print $1, $3}' "$WORK/ldd.txt" | while read -r lib path; do
        [ -f "$dir/$lib" ] || continue
        [ "$(realpath "$path")" = "$(realpath "$dir/$lib")" ] || echo "$lib=$path"
    done)
    check "$rel: carried libraries load from beside it" [ -z "$outside" ]

    glibc=$(objdump -T "$elf" | highest GLIBC)
    check "$rel needs glibc $glibc, not newer than $GLIBC_FLOOR" version_le "${glibc:-0}" "$GLIBC_FLOOR"
    version_le "${glibc:-0}" "$floor" || floor=$glibc
    glibcxx=$(objdump -T "$elf" | highest GLIBCXX)
    if [[ " $ours " == *" $name "* ]]; then
        check "$rel has the C++ runtime linked in" [ -z "$glibcxx" ]
        # A plug-in that exported the runtime would bind the host's calls to its copy. (The
        # programs may: there the process's TagLib uses the program's runtime.)
        [[ $name != *.so && $name != *.clap ]] || check "$rel exports no C++ runtime symbol" \
            bash -c "! nm -D --defined-only '$elf' | grep -qE ' (_ZNSt|_ZSt|__cxa_|__gxx_)'"
    else
        check "$rel needs the C++ runtime of GCC 5 at most (GLIBCXX ${glibcxx:-none})" \
            version_le "${glibcxx:-0}" "$GLIBCXX_FLOOR"
    fi
done
echo "glibc floor measured: $floor"

uri=$(sed -n 's/^<\(urn:[^>]*\)>$/\1/p' "$top/lv2/TandroLitePlugin.lv2/manifest.ttl" | head -n1)
check "manifest names urn:tandro:lab-lite" [ "$uri" = "urn:tandro:lab-lite" ]
LV2_PATH=$top/lv2 lv2ls >"$WORK/lv2ls.txt" 2>&1
check "lv2ls lists the plug-in from the unpacked folder" grep -qxF "$uri" "$WORK/lv2ls.txt"
LV2_PATH=$top/lv2 lv2info "$uri" >"$WORK/lv2info.txt" 2>&1
check "lv2info reads it" [ $? -eq 0 ]
check "lv2info finds it in the unpacked bundle" grep -qF "file://$top/lv2/TandroLitePlugin.lv2/" "$WORK/lv2info.txt"
"$SRC/tests/package/lv2_metadata_test.sh" "$top/lv2" >"$WORK/lv2-metadata.txt" 2>&1
check "the unpacked bundle's controls carry their units, integer and toggle properties" [ $? -eq 0 ]
grep -v "^ok" "$WORK/lv2-metadata.txt"
# jalv runs the unpacked LV2 bundle on a JACK dummy server: the host-tempo audition test, its
# recording analysed by the unpacked CLI, exercises the linked-in stretcher and decoders.
"$SRC/tests/hosts/audition_jack_test.sh" "$top/lv2" "$top/bin/tandro-lab-lite-cli" >"$WORK/jalv.txt" 2>&1
check "jalv plays the unpacked LV2 bundle in time with the host" [ $? -eq 0 ]
grep -q "^ok" "$WORK/jalv.txt" || cat "$WORK/jalv.txt"

scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n1)
check "Ardour's VST3 scanner is installed" [ -n "$scanner" ]
if [ -n "$scanner" ]; then
    LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f -v "$top/vst3/TandroLitePlugin.vst3" >"$WORK/scan.txt" 2>&1
    check "the scanner loads the unpacked VST3 bundle" [ $? -eq 0 ]
    check "the scanner finds the plug-in" grep -q "Found Plugin: TANDRO LAB LITE" "$WORK/scan.txt"
    grep -q "Found Plugin" "$WORK/scan.txt" || cat "$WORK/scan.txt"
fi

# The unpacked stand-alone program starts: with no audio device here it says why and exits 1
# (the start-up tests cover the rest); with a JACK server it would run until stopped.
(unset DISPLAY; timeout 20 "$top/bin/tandro-lab-lite" >"$WORK/standalone.txt" 2>&1)
status=$?
check "the unpacked stand-alone program starts (status $status)" \
    bash -c "[ $status -eq 124 ] || { [ $status -eq 1 ] && grep -q 'Failed to create the JACK client' '$WORK/standalone.txt'; }"

# The unpacked CLI decodes each format through what is linked in (libFLAC, stb_vorbis) and
# what is carried (libmpg123), and prints one line a clip.
clips=()
for ext in wav flac mp3 ogg; do clips+=("$SRC/tests/fixtures/mono_22k.$ext"); done
"$top/bin/tandro-lab-lite-cli" analyze --no-cache "${clips[@]}" >"$WORK/analyze.txt" 2>&1
check "the unpacked CLI analyses WAV, FLAC, MP3 and Ogg Vorbis" [ $? -eq 0 ]
for clip in "${clips[@]}"; do
    check "the CLI prints a result for $(basename "$clip")" grep -q "^$clip	[0-9]" "$WORK/analyze.txt"
done
[ $fails -eq 0 ] || cat "$WORK/analyze.txt"

echo "$fails failed"
[ "$fails" -eq 0 ]
