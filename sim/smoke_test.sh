#!/usr/bin/env bash
# Starts the real vantor-sim binary, talks to it over HTTP and stops it both
# ways (control endpoint and SIGTERM); each stop must end the process with 0.
set -euo pipefail
export VANTOR_SIM="$1"
. "$(dirname "$0")/start-sim.sh"

fail() { echo "smoke: $*" >&2; exit 1; }

start_sim --token smoke-token
case "$SIM_URL" in http://127.0.0.1:*) ;; *) fail "unexpected URL $SIM_URL" ;; esac
[ "$(curl -s "$SIM_URL/sim/health" | jq -r .status)" = ok ] || fail "health"
count="$(curl -s -H 'Authorization: Bearer smoke-token' "$SIM_URL/v1/instances?version=2019-01-01" | jq .total_count)"
[ "$count" = 120 ] || fail "instances: $count"
code="$(curl -s -o /dev/null -w '%{http_code}' -X DELETE -H 'Authorization: Bearer smoke-token' \
  "$SIM_URL/v1/keys/no-such-key?version=2019-01-01")"
[ "$code" = 404 ] || fail "delete without body: $code"
curl -s -X POST "$SIM_URL/sim/shutdown" >/dev/null
wait "$SIM_PID" || fail "exit status after shutdown: $?"
rm -f "$SIM_LOG"

start_sim --no-seed --generate instances=0
kill -TERM "$SIM_PID"
wait "$SIM_PID" || fail "exit status after SIGTERM: $?"
rm -f "$SIM_LOG"

"$VANTOR_SIM" --port 70000 2>/dev/null && fail "a bad port was accepted"
echo "smoke: ok"
