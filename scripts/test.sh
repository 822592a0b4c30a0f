#!/usr/bin/env bash
# Installs what is missing, builds the debug preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug
scripts/windows.sh  # the Windows executable: cross build, its tests under wine
scripts/asan.sh  # the whole suite under the address and undefined-behaviour sanitizers
scripts/fuzz.sh  # each fuzz target for a bounded time (FUZZ_SECONDS, default 20)
