#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# on a copy of its seed corpus. Fails on any crash, hang, leak or sanitizer report.
# Usage: tests/fuzz/run_fuzzers.sh SECONDS [TARGET...]
# Needs: clang, libclang-rt-14-dev (or the clang version's runtime), cmake, ninja.
set -eu
seconds=${1:?usage: run_fuzzers.sh SECONDS [TARGET...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${TANDRO_FUZZ_BUILD:-$root/build-fuzz}
targets=${*:-fuzz_wav_reader fuzz_aiff_reader fuzz_load_clip fuzz_stream_analysis}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTANDRO_BUILD_FUZZERS=ON -DTANDRO_BUILD_PLUGIN=OFF -DTANDRO_BUILD_TESTS=OFF -DTANDRO_HOST_TESTS=OFF \
    -DTANDRO_BUILD_BENCH=OFF -DTANDRO_PORTABLE=OFF -DTANDRO_SANITIZE=address,undefined >/dev/null
ninja -C "$build" $targets

status=0
for target in $targets; do
    corpus_name=${target#fuzz_}
    # The streamed analysis starts from the loader's seeds: the same files.
    [ "$corpus_name" = stream_analysis ] && corpus_name=load_clip
    work=$build/corpus/$corpus_name
    mkdir -p "$work" "$build/artifacts"
    cp -n "$here/corpus/$corpus_name"/* "$work"/ 2>/dev/null || true
    echo "== $target for ${seconds}s"
    if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
        "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
        -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 "$work"; then
        echo "!! $target failed; reproducer in $build/artifacts/" >&2
        status=1
    fi
done
exit $status
