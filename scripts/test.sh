#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole suite, builds and checks the Debian package, then runs the threaded suites again under
# ThreadSanitizer, then the real-host session tests on a plain build.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANDRO_SANITIZE=address,undefined -DTANDRO_BUILD_BENCH=ON >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ctest --output-on-failure -j "$jobs")

# The Debian package from a release build: lintian, dpkg -i, lv2ls, dpkg -r; and the user install
# into a temporary home, checked with lv2ls and Ardour's VST3 scanner.
tests/package/run_package_tests.sh build/package

# The portable release tarball: what each binary needs from the system, the glibc floor, and the
# bundles and the CLI run from the unpacked folder.
tarball=$(scripts/make-release.sh build/portable)
tests/package/release_tarball_test.sh "$tarball"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDRO_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$jobs"
(cd build/tsan && ctest --output-on-failure -L threaded -j "$jobs")

# Real hosts load the plug-in into their own process, so they get a build without sanitizers
# (and the audition test analyses what jalv played with the command-line program).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target TandroLitePlugin-lv2 TandroLitePlugin-vst3 tandro-lab-lite-cli
(cd build/release && ctest --output-on-failure -L host)

# The file readers against random input: each fuzzer for a minute.
TANDRO_FUZZ_BUILD=build/fuzz tests/fuzz/run_fuzzers.sh "${TANDRO_FUZZ_SECONDS:-60}"
