#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target over its seed corpus
# for a bounded time each; fails on the first target that finds a crash.
# The preset is built whole, unit tests included, not just its fuzz
# targets: it is the one build of the whole tree with clang (19), whose
# warnings differ from GCC's. Its tests are not run; the asan preset runs
# the same suite.
#
#   scripts/fuzz.sh [SECONDS]     SECONDS per target, default 20 (or FUZZ_SECONDS)
#
# New inputs a run finds go to a scratch directory, not into the tree; a
# crashing input is kept in build/fuzz/crashes/ to reproduce it with
#   build/fuzz/fuzz/TARGET_fuzz build/fuzz/crashes/TARGET/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${FUZZ_SECONDS:-20}}"
targets=(record_decoder config_reader host_config_reader command_line trace_masking template page_token json_scan)

. scripts/lib.sh
echo "Building the fuzz preset into build/fuzz ..."
cmake --preset fuzz "${compiler_launcher[@]}" >/dev/null
build_preset fuzz

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t" "build/fuzz/crashes/$t"
  log="$scratch/$t.log"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "build/fuzz/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="build/fuzz/crashes/$t/" \
       "$scratch/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    echo "fuzz $t: ${runs:-?} runs in ${seconds} s, nothing found"
  else
    echo "fuzz $t: FAILED" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit "$status"
