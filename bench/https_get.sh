#!/usr/bin/env bash
# One authenticated HTTPS GET on loopback, as a whole process: the plug-in's
# transport (bench/https_get_driver, one request and exit) against curl
# doing the same request, each started RUNS times.
#
#     bench/https_get.sh [BUILD_DIR]        RUNS=50 by default
#
# The simulator serves TLS with a certificate made here; the driver trusts
# it through the transport's CA file option, curl through --cacert (on top
# of its system store).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_init "${1:-}"
runs="${RUNS:-50}"

driver="$BUILD/bench/https_get_driver"
[ -x "$driver" ] || { echo "no $driver: build the release preset first" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$BENCH_TMP/key.pem" -out "$BENCH_TMP/cert.pem" 2>/dev/null
bench_start_sim --tls-cert "$BENCH_TMP/cert.pem" --tls-key "$BENCH_TMP/key.pem"

url="$SIM_URL/v1/regions/us-south?version=2019-01-01"
export VT_BENCH_TOKEN="Bearer $SIM_TOKEN"
# curl gets the same three headers the driver sends, from a file so that
# the token stays out of the process list.
printf 'Authorization: %s\nAccept: application/json\nContent-Type: application/json\n' \
  "$VT_BENCH_TOKEN" >"$BENCH_TMP/headers"

driver_cmd="$driver $url $BENCH_TMP/cert.pem"
curl_cmd="curl -sSf -o /dev/null --noproxy 127.0.0.1 --cacert $BENCH_TMP/cert.pem -H @$BENCH_TMP/headers $url"

# Both must succeed before their times mean anything.
$driver_cmd || { echo "https_get_driver failed" >&2; exit 1; }
$curl_cmd || { echo "curl failed" >&2; exit 1; }

bench_compare "HTTPS GET (TLS on loopback, one authenticated GET per process)" 1.0 "$runs" 5 \
  "plug-in transport (https_get_driver)" "$driver_cmd" \
  "curl --cacert" "$curl_cmd"
bench_stop_sim
