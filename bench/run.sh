#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, each printing its
# figures and their ratio:
#
#   bench/https_get.sh        one HTTPS GET: the plug-in's transport against curl
#   bench/instances_json.sh   "instances --json" over 101 pages against curl + jq
#   bench/instances_table.sh  the "instances" table of one page against "curl -s"
#   bench/metadata.sh         "SendMetadata" against static and dynamic hello-worlds,
#                             and its instruction counts in English and German
#   bench/scale.sh            the "instances" table and --json at 50 to 50,000
#                             instances: peak memory, CPU, instructions, and the
#                             wall against curl replaying the same pages
#   models_decode_bench       record decoding in process (Google Benchmark)
#
#     bench/run.sh
#
# VT_BENCH_BUILD_DIR=DIR builds the release preset into DIR instead of
# build/release; RUNS=N sets the runs of every process benchmark.
# The figures depend on the machine and on what else it runs: compare
# ratios taken on a quiet machine.
set -euo pipefail
export LC_ALL=C.UTF-8  # the same figures and output whatever the caller's locale
cd "$(dirname "$0")/.."
scripts/deps.sh bench

if [ -n "${VT_BENCH_BUILD_DIR:-}" ]; then
  build="$VT_BENCH_BUILD_DIR"
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build"
else
  build=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release
fi

echo
echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg); release build in $build"
echo
bench/https_get.sh "$build"
echo
bench/instances_json.sh "$build"
echo
bench/instances_table.sh "$build"
echo
bench/metadata.sh "$build"
echo
bench/scale.sh "$build"
echo
if [ -x "$build/bench/models_decode_bench" ]; then
  "$build/bench/models_decode_bench"
else
  echo "models_decode_bench: not built (Google Benchmark missing)"
fi
