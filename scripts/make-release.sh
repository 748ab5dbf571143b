#!/usr/bin/env bash
# Builds the portable release tarball: the LV2 and VST3 bundles, the CLAP plug-in, the stand-alone program and the
# command-line program from a TANDRO_PORTABLE build (C++ runtime and the audio libraries with an
# archive linked in), each with the shared libraries it needs beyond the system's list
# (packaging/portable/system_libraries.txt) copied beside it with the run path $ORIGIN.
# Prints the path of the tarball on standard output (the build talks on stderr).
# Usage: scripts/make-release.sh [BUILD_DIR]   (default build/portable)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build/portable}
version=$(sed -n 's/^project(TandroLabLite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }
name=tandro-lab-lite-$version-linux-x86_64
multiarch=$(gcc -print-multiarch)

# A stripped release build, as in the Debian package.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDRO_PORTABLE=ON \
  -DTANDRO_BUILD_PLUGIN=ON -DTANDRO_BUILD_TESTS=OFF -DTANDRO_BUILD_BENCH=OFF \
  -DTANDRO_BUILD_FUZZERS=OFF -DTANDRO_SANITIZE= \
  -DCMAKE_EXE_LINKER_FLAGS=-s -DCMAKE_SHARED_LINKER_FLAGS=-s -DCMAKE_MODULE_LINKER_FLAGS=-s >/dev/null
cmake --build "$BUILD" -j "${TANDRO_JOBS:-$(nproc)}" \
  --target TandroLitePlugin-lv2 TandroLitePlugin-vst3 TandroLitePlugin-clap TandroLitePlugin-jack tandro-lab-lite-cli >&2

stage=$BUILD/release/$name
rm -rf "$BUILD/release"
mkdir -p "$stage/bin" "$stage/lv2" "$stage/vst3" "$stage/clap"
cp "$BUILD/bin/tandro-lab-lite" "$BUILD/bin/tandro-lab-lite-cli" "$stage/bin/"
cp -r "$BUILD/lv2/TandroLitePlugin.lv2" "$stage/lv2/"
cp -r "$BUILD/bin/TandroLitePlugin.vst3" "$stage/vst3/"
cp "$BUILD/bin/TandroLitePlugin.clap" "$stage/clap/"
cp LICENSE THIRD_PARTY_NOTICES "$stage/"
sed "s/@VERSION@/$version/" packaging/portable/README >"$stage/README"

system_libs=$(sed -n 's/^\([^#][^ ]*\) .*/\1/p' packaging/portable/system_libraries.txt)
is_system() { grep -qxF "$1" <<<"$system_libs"; }
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

# Copies what ELF file $1 needs beyond the system's list into its folder, and what those need
# in turn; the copies find each other through $ORIGIN as the binaries do.
carry() {
    local elf=$1 dir lib src
    dir=$(dirname "$elf")
    for lib in $(needed "$elf"); do
        is_system "$lib" && continue
        [ -e "$dir/$lib" ] && continue
        src=$(realpath "/usr/lib/$multiarch/$lib" 2>/dev/null) || true
        [ -f "$src" ] || { echo "cannot find $lib, needed by $elf" >&2; exit 1; }
        cp "$src" "$dir/$lib"
        chmod 644 "$dir/$lib"
        patchelf --set-rpath '$ORIGIN' "$dir/$lib"
        carry "$dir/$lib"
    done
}
carry "$stage/bin/tandro-lab-lite"
carry "$stage/bin/tandro-lab-lite-cli"
carry "$stage/lv2/TandroLitePlugin.lv2/TandroLitePlugin.so"
carry "$stage/vst3/TandroLitePlugin.vst3/Contents/x86_64-linux/TandroLitePlugin.so"
carry "$stage/clap/TandroLitePlugin.clap"

tar -C "$BUILD/release" --owner=0 --group=0 -cJf "$BUILD/$name.tar.xz" "$name"
realpath "$BUILD/$name.tar.xz"
