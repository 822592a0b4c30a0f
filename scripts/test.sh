#!/usr/bin/env bash
# Installs what is missing, builds the debug preset and runs every test.
set -euo pipefail
# The tests and wine need a UTF-8 locale, whatever the caller's environment
# holds (C.UTF-8 is part of every Debian glibc); tests of the locale choice
# set their own.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/deps.sh test windows
echo "Building the debug preset into build/debug ..."
cmake --preset debug >/dev/null
build_preset debug
ctest --preset debug
scripts/windows.sh  # the Windows executable: cross build, its tests under wine
scripts/asan.sh  # the whole suite under the address and undefined-behaviour sanitizers
scripts/fuzz.sh  # each fuzz target for a bounded time (FUZZ_SECONDS, default 20)
