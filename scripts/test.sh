#!/usr/bin/env bash
# Installs what is missing and runs every check, each configuration built once:
#   build/asan     the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer;
#   build/package  the Debian package's release build: lintian, dpkg -i and -r, the user install,
#                  then the real-host sessions on that same build (no sanitizer may be in a host);
#   build/portable the release tarball, which alone needs its statically linked runtime;
#   build/tsan     the threaded suites under ThreadSanitizer, building only what they run;
#   build/fuzz     a minute of fuzzing for each file reader (clang).
# Every configure states the options its stage relies on, so a tree another command left behind
# (scripts/run.sh configures build/release without tests) cannot change what runs, and every ctest
# fails when it finds no test. Each stage's wall time is printed at the end, also after a failure.
set -eu
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
jobs=$(nproc)

timings=()
stage_name=
stage_start=$SECONDS
lapse() { printf '  %-36s %3d:%02d' "$1" $(($2 / 60)) $(($2 % 60)); }
end_stage() {
    if [ -n "$stage_name" ]; then
        timings+=("$(lapse "$stage_name$1" $((SECONDS - stage_start)))")
    fi
    stage_name=
}
stage() { # stage NAME: ends the running stage and starts the next
    end_stage ""
    stage_name=$1
    stage_start=$SECONDS
    echo "== $1"
}
report() {
    local status=$?
    if [ "$status" -eq 0 ]; then end_stage ""; else end_stage " (failed)"; fi
    echo "Stage durations (minutes:seconds):"
    printf '%s\n' "${timings[@]}"
    lapse total "$SECONDS"
    echo
}
trap report EXIT

stage "dependencies"
scripts/install-deps.sh

stage "asan: build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANDRO_SANITIZE=address,undefined -DTANDRO_BUILD_PLUGIN=ON -DTANDRO_BUILD_TESTS=ON \
  -DTANDRO_BUILD_BENCH=ON -DTANDRO_BUILD_FUZZERS=OFF -DTANDRO_PORTABLE=OFF >/dev/null
cmake --build build/asan -j "$jobs"
stage "asan: every suite"
(cd build/asan && ctest --output-on-failure --no-tests=error -j "$jobs")

# The Debian package from a release build: lintian, dpkg -i, lv2ls, dpkg -r; and the user install
# into a temporary home, checked with lv2ls and Ardour's VST3 scanner.
stage "package: build, lintian, installs"
tests/package/run_package_tests.sh build/package

# Real hosts load the plug-in into their own process: the package's build, without sanitizers
# (and the audition test analyses what jalv played with its command-line program).
stage "package: real hosts"
(cd build/package && ctest --output-on-failure --no-tests=error -L host)

# The portable release tarball: what each binary needs from the system, the glibc floor, and the
# bundles and the CLI run from the unpacked folder.
stage "portable: build, tarball checks"
tarball=$(scripts/make-release.sh build/portable)
tests/package/release_tarball_test.sh "$tarball"

stage "tsan: build of the threaded suites"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDRO_SANITIZE=thread \
  -DTANDRO_BUILD_PLUGIN=ON -DTANDRO_BUILD_TESTS=ON -DTANDRO_BUILD_BENCH=OFF \
  -DTANDRO_BUILD_FUZZERS=OFF -DTANDRO_PORTABLE=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target threaded_tests
stage "tsan: threaded suites"
(cd build/tsan && ctest --output-on-failure --no-tests=error -L threaded -j "$jobs")

# The file readers against random input: each fuzzer for a minute.
stage "fuzz: build and run"
TANDRO_FUZZ_BUILD=build/fuzz tests/fuzz/run_fuzzers.sh "${TANDRO_FUZZ_SECONDS:-60}"
