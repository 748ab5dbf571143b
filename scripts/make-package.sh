#!/usr/bin/env bash
# Builds the Debian package: a release build with Debian's hardening flags, installed under /usr,
# packed by CPack. Prints the path of the .deb on standard output (the build talks on stderr).
# The same build registers the real-host tests (ctest -L host in BUILD_DIR), so the hosts load
# exactly what the package ships, and builds nothing more for them.
# Usage: scripts/make-package.sh [BUILD_DIR]   (default build/package)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build/package}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Debian's compiler and linker flags (fortify, stack protector, PIE, relro, now). No -g and a
# stripped link (-s): the package ships no debug symbols.
cflags=$(dpkg-buildflags --get CFLAGS | sed 's/ -g / /; s/^-g //')
cxxflags=$(dpkg-buildflags --get CXXFLAGS | sed 's/ -g / /; s/^-g //')
cppflags=$(dpkg-buildflags --get CPPFLAGS)
ldflags="$(dpkg-buildflags --get LDFLAGS) -s"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTANDRO_BUILD_PLUGIN=ON -DTANDRO_BUILD_TESTS=OFF -DTANDRO_HOST_TESTS=ON -DTANDRO_BUILD_BENCH=OFF \
  -DTANDRO_BUILD_FUZZERS=OFF -DTANDRO_PORTABLE=OFF -DTANDRO_SANITIZE= \
  -DTANDRO_LV2_INSTALL_DIR=lib/lv2 -DTANDRO_VST3_INSTALL_DIR=lib/vst3 -DTANDRO_CLAP_INSTALL_DIR=lib/clap \
  -DCMAKE_C_FLAGS="$cppflags $cflags" -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$BUILD" -j "$(nproc)" >&2
(cd "$BUILD" && cpack -G DEB >&2)
ls "$BUILD"/tandro-lab-lite_*.deb
