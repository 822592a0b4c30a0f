#!/usr/bin/env bash
# "vantor-ng instances" printing its table for an account whose instances
# fit one page (50), as the host starts it, against "curl -s" fetching that
# page: the instructions each executes (callgrind, which load does not
# change) and the paired CPU and wall medians. Plain HTTP on loopback.
#
#     bench/instances_table.sh [BUILD_DIR]        RUNS=100 by default
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_init "${1:-}"
runs="${RUNS:-100}"

exe="$BUILD/src/main/vantor-ng"
[ -x "$exe" ] || { echo "no $exe: build the release preset first" >&2; exit 1; }

# The seed's 4 instances and 46 generated ones: exactly one page.
bench_start_sim --generate instances=46
bench_login false

url="$SIM_URL/v1/instances?version=2019-01-01&generation=2&limit=50"
plugin_cmd="$exe instances"
curl_cmd="curl -sSf -o /dev/null --noproxy 127.0.0.1 -H @$BENCH_TMP/headers $url"

rows=$($plugin_cmd | wc -l) || { echo "instances failed" >&2; exit 1; }
$curl_cmd || { echo "curl failed" >&2; exit 1; }

bench_compare "instances table (one page of 50, $rows lines, HTTP on loopback)" 1.15 "$runs" 5 \
  "vantor-ng instances" "$plugin_cmd" \
  "curl -s (the same page)" "$curl_cmd"

plugin=$(bench_instructions $plugin_cmd)
curl=$(bench_instructions $curl_cmd)
awk -v p="$plugin" -v c="$curl" 'BEGIN {
  r = p / c
  printf "instances table instructions (callgrind): %d against curl -s %d: %.2fx; target <= 2.0x: %s\n",
         p, c, r, (r <= 2.0 ? "met" : "MISSED")
}'
bench_stop_sim
