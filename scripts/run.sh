#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDRO_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/bin/tandro-lab-lite "$@"
