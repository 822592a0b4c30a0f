#!/usr/bin/env bash
# "vantor-ng instances --json" over 101 pages of 50 instances (the
# simulator's 5,004 with --generate instances=5000), as the host starts it,
# against curl fetching the same pages and jq merging them
# (bench/curl_pages.sh). Plain HTTP on loopback, as the end-to-end tests run.
#
# Then the plug-in's peak memory against the size of its output.
#
#     bench/instances_json.sh [BUILD_DIR]        RUNS=10 by default
#
# INSTANCES=N generates N instances instead of 5,000 (50000 gives the
# 1,000-page memory figure). TLS=1 serves the pages over TLS with a
# certificate made here: curl trusts it, the plug-in is configured with
# certificate checks off (it has no setting for an extra trusted root).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_init "${1:-}"
runs="${RUNS:-10}"
here="$(cd "$(dirname "$0")" && pwd)"

exe="$BUILD/src/main/vantor-ng"
[ -x "$exe" ] || { echo "no $exe: build the release preset first" >&2; exit 1; }

tls=false
ca=""
if [ "${TLS:-0}" = 1 ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$BENCH_TMP/key.pem" -out "$BENCH_TMP/cert.pem" 2>/dev/null
  tls=true
  ca="$BENCH_TMP/cert.pem"
  bench_start_sim --generate "instances=${INSTANCES:-5000}" --tls-cert "$ca" --tls-key "$BENCH_TMP/key.pem"
else
  bench_start_sim --generate "instances=${INSTANCES:-5000}"
fi

bench_login "$tls"
mkdir -p "$BENCH_TMP/pages"
plugin_cmd="$exe instances --json"
curl_cmd="bash $here/curl_pages.sh $SIM_URL/v1/instances?version=2019-01-01 2019-01-01 $BENCH_TMP/headers $BENCH_TMP/pages $ca"

# Both must list the same instances in the same order before their times
# mean anything; a plug-in whose command does not work yet is skipped.
if ! $plugin_cmd >"$BENCH_TMP/plugin.json" 2>"$BENCH_TMP/plugin.err"; then
  echo "instances --json: SKIPPED, the command failed:"
  sed 's/^/  /' "$BENCH_TMP/plugin.err" "$BENCH_TMP/plugin.json" | head -n 20
  exit 0
fi
$curl_cmd >"$BENCH_TMP/curl.json"
plugin_ids="$(jq -c '[.[].id]' "$BENCH_TMP/plugin.json" 2>/dev/null || echo unreadable)"
curl_ids="$(jq -c '[.[].id]' "$BENCH_TMP/curl.json")"
if [ "$plugin_ids" != "$curl_ids" ]; then
  echo "instances --json: SKIPPED, the plug-in's list differs from the API's" \
       "($(jq length "$BENCH_TMP/plugin.json" 2>/dev/null || echo unreadable) against $(jq length "$BENCH_TMP/curl.json") items)"
  exit 0
fi
pages="$(ls "$BENCH_TMP/pages" | wc -l)"
items="$(jq length "$BENCH_TMP/curl.json")"

rm -rf "$BENCH_TMP/pages" "$BENCH_TMP/curl.json"
mkdir -p "$BENCH_TMP/pages"
bench_compare "instances --json ($items instances, $pages pages, $([ "$tls" = true ] && echo HTTPS || echo HTTP) on loopback)" 0.25 "$runs" 1 \
  "vantor-ng instances --json" "$plugin_cmd" \
  "curl per page + jq -s" "$curl_cmd"

# Peak resident memory (GNU time's %M, in KiB) against the output's size.
output=$(wc -c <"$BENCH_TMP/plugin.json")
peak=$(/usr/bin/time -f %M $plugin_cmd 2>&1 >/dev/null | tail -n 1)
rm -f "$BENCH_TMP/plugin.json"
awk -v peak="$peak" -v out="$output" 'BEGIN {
  r = peak * 1024 / out
  printf "instances --json peak memory: %d KiB for %d bytes of output: %.2fx; target <= 1.3x: %s\n",
         peak, out, r, (r <= 1.3 ? "met" : "MISSED")
}'
bench_stop_sim
