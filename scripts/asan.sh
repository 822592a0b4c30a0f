#!/usr/bin/env bash
# Builds the asan preset (address and undefined-behaviour sanitizers) and
# runs its whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
echo "Building the asan preset into build/asan ..."
cmake --preset asan "${compiler_launcher[@]}" >/dev/null
build_preset asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan
