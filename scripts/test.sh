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
if ! unformatted=$(scripts/format.sh --check); then
  echo "not formatted as .clang-format says (scripts/format.sh formats them):" >&2
  echo "$unformatted" >&2
  exit 1
fi
echo "Building the debug preset into build/debug ..."
cmake --preset debug >/dev/null
build_preset debug
ctest --preset debug
# The whole suite under the address and undefined-behaviour sanitizers, the
# tests of the code that runs threads under ThreadSanitizer, then each fuzz
# target for a bounded time (FUZZ_SECONDS, default 20): beside the
# Windows stage, whose tests under wine leave most processors idle. Their
# output goes to a log shown when they fail. They run as a process group of
# their own, so that a failure here stops every one of their processes and
# the fuzz run's scratch directory goes with it.
sanitizers_log=build/sanitizers.log
setsid bash -c 'scripts/asan.sh && scripts/tsan.sh && scripts/fuzz.sh' >"$sanitizers_log" 2>&1 </dev/null &
sanitizers=$!
trap 'kill -- -"$sanitizers" 2>/dev/null || true' EXIT
# The Windows executable: cross build, its tests under wine.
scripts/windows.sh
echo "Waiting for the sanitizer and fuzz runs (log: $sanitizers_log) ..."
if ! wait "$sanitizers"; then
  cat "$sanitizers_log" >&2
  echo "the sanitizer or fuzz run failed (log: $sanitizers_log)" >&2
  exit 1
fi
trap - EXIT
grep -E '^(Building|100% tests passed|tsan |fuzz )' "$sanitizers_log"
