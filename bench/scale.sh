#!/usr/bin/env bash
# "vantor-ng instances" (the table) and "instances --json" for accounts of
# 50, 500, 5,000 and 50,000 generated instances (simulator --generate
# instances=N, which adds the seed's four), as the host starts them: each
# one's peak resident memory, user and system CPU and minor page faults
# (GNU time), instructions
# (callgrind, up to SCALE_CALLGRIND_MAX instances, default 5000: beyond it
# the run under valgrind takes minutes) and the paired wall time against
# curl alone replaying the same page requests in one process over one
# connection. Plain HTTP on loopback.
#
#     bench/scale.sh [BUILD_DIR]        SIZES="50 500 5000 50000" by default
#
# RUNS=N sets the paired runs (default 20, and a quarter of it at 50,000);
# SCALE_CALLGRIND_MAX=N moves the callgrind limit.
#
# Judged here: the table of 50,000 at most 3x its bytes + 20 MiB of peak
# memory; --json of 5,000 at most 550 M instructions and a paired wall at
# most 1.15x curl's.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_init "${1:-}"
sizes="${SIZES:-50 500 5000 50000}"
runs="${RUNS:-20}"
callgrind_max="${SCALE_CALLGRIND_MAX:-5000}"

exe="$BUILD/src/main/vantor-ng"
[ -x "$exe" ] || { echo "no $exe: build the release preset first" >&2; exit 1; }

verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISSED") }'; }

# measure COMMAND...: "peak_kib user_s system_s minor_faults" of one run
# (GNU time).
measure() {
  /usr/bin/time -f '%M %U %S %R' -o "$BENCH_TMP/time" "$@" >/dev/null
  cat "$BENCH_TMP/time"
}

for n in $sizes; do
  bench_start_sim --generate "instances=$n"
  bench_login false

  # The page requests one listing sends, exactly as the simulator received
  # them, for curl to send again; the table and --json send the same ones.
  curl -sSf --noproxy 127.0.0.1 -X DELETE "$SIM_URL/sim/requests" >/dev/null
  if ! "$exe" instances --json >"$BENCH_TMP/list.json" 2>"$BENCH_TMP/list.err"; then
    echo "instances --json ($n): SKIPPED, the command failed:"
    sed 's/^/  /' "$BENCH_TMP/list.err" | head -n 20
    bench_stop_sim
    continue
  fi
  curl -sSf --noproxy 127.0.0.1 "$SIM_URL/sim/requests?service=vpc" |
    jq -r --arg base "$SIM_URL" '.[] | "url = \"\($base)\(.target)\"\noutput = \"/dev/null\""' \
      >"$BENCH_TMP/replay.curl"
  pages=$(grep -c '^url' "$BENCH_TMP/replay.curl")
  items=$(jq length "$BENCH_TMP/list.json")
  json_bytes=$(wc -c <"$BENCH_TMP/list.json")
  "$exe" instances >"$BENCH_TMP/list.txt"
  table_bytes=$(wc -c <"$BENCH_TMP/list.txt")
  rows=$(($(wc -l <"$BENCH_TMP/list.txt") - 2))  # the progress line and the heading
  rm -f "$BENCH_TMP/list.json" "$BENCH_TMP/list.txt"
  if [ "$rows" -lt "$items" ]; then
    echo "instances ($n): SKIPPED, the table holds $rows rows for $items instances"
    bench_stop_sim
    continue
  fi
  curl_cmd="curl -sSf --noproxy 127.0.0.1 -H @$BENCH_TMP/headers -K $BENCH_TMP/replay.curl"

  echo "== $items instances, $pages pages: table $table_bytes bytes, --json $json_bytes bytes"
  for mode in table json; do
    if [ "$mode" = table ]; then cmd="$exe instances"; bytes=$table_bytes; else cmd="$exe instances --json"; bytes=$json_bytes; fi
    read -r peak user sys faults < <(measure $cmd)
    line=$(printf '  %-7s peak %7d KiB (%.2fx its output), cpu %.2f s (user %.2f, system %.2f), %d page faults' \
      "$mode" "$peak" "$(awk -v p="$peak" -v b="$bytes" 'BEGIN { print p * 1024 / b }')" \
      "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$user" "$sys" "$faults")
    if [ "$n" -le "$callgrind_max" ]; then
      ins=$(bench_instructions $cmd)
      line+=$(printf ', %d instructions (%d per instance)' "$ins" $((ins / items)))
    fi
    echo "$line"
    if [ "$mode" = table ] && [ "$n" -eq 50000 ]; then
      limit=$((3 * table_bytes / 1024 + 20 * 1024))
      echo "  table peak memory: $peak KiB; target <= 3x the table + 20 MiB = $limit KiB: $(verdict "$peak" "$limit")"
    fi
    if [ "$mode" = json ] && [ "$n" -eq 5000 ] && [ -n "${ins:-}" ]; then
      echo "  --json instructions: $ins; target <= 550000000: $(verdict "$ins" 550000000)"
    fi
    unset ins
  done

  r=$runs
  [ "$n" -ge 50000 ] && r=$(((runs + 3) / 4))
  target=inf
  [ "$n" -eq 5000 ] && target=1.15
  bench_compare "instances --json ($items instances, $pages pages)" "wall:$target" "$r" 1 \
    "vantor-ng instances --json" "$exe instances --json" \
    "curl replaying the pages, one connection" "$curl_cmd"
  bench_compare "instances table ($items instances, $pages pages)" "wall:inf" "$r" 1 \
    "vantor-ng instances" "$exe instances" \
    "curl replaying the pages, one connection" "$curl_cmd"
  bench_stop_sim
done
