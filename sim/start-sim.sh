#!/usr/bin/env bash
# Starts vantor-sim in the background and waits until it listens.
#
# Executed:  eval "$(sim/start-sim.sh --token "$TOKEN")"
#            prints SIM_URL=..., SIM_PID=... and SIM_LOG=... for eval.
# Sourced:   . sim/start-sim.sh; start_sim --token "$TOKEN"
#            sets the same variables; the simulator is a child of the shell,
#            so "wait $SIM_PID" gives its exit status.
# Stop it with: curl -s -X POST "$SIM_URL/sim/shutdown"   (or kill "$SIM_PID")
#
# The binary is $VANTOR_SIM, else the first of build/release and build/debug.
# Its log ($SIM_LOG) is made in $SIM_LOG_DIR when set, so that a caller's own
# work directory takes it away; else in the temporary directory, and the
# caller removes it.

start_sim() {
  local root bin out
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  bin="${VANTOR_SIM:-}"
  if [ -z "$bin" ]; then
    for candidate in "$root/build/release/sim/vantor-sim" "$root/build/debug/sim/vantor-sim"; do
      if [ -x "$candidate" ]; then bin="$candidate"; break; fi
    done
  fi
  if [ -z "$bin" ] || [ ! -x "$bin" ]; then
    echo "start-sim: no vantor-sim binary; build the target or set VANTOR_SIM" >&2
    return 1
  fi
  local dir="${SIM_LOG_DIR:-${TMPDIR:-/tmp}}"
  out="$(mktemp "$dir/vantor-sim.out.XXXXXX")"
  SIM_LOG="$(mktemp "$dir/vantor-sim.log.XXXXXX")"
  "$bin" "$@" >"$out" 2>"$SIM_LOG" &
  SIM_PID=$!
  local i
  for i in $(seq 1 200); do
    SIM_URL="$(sed -n 's/^listening on //p' "$out" | head -n 1)"
    if [ -n "$SIM_URL" ]; then
      rm -f "$out"
      return 0
    fi
    if ! kill -0 "$SIM_PID" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "start-sim: vantor-sim did not start:" >&2
  cat "$SIM_LOG" >&2
  kill "$SIM_PID" 2>/dev/null
  rm -f "$out"
  return 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  start_sim "$@"
  printf 'SIM_URL=%q\nSIM_PID=%q\nSIM_LOG=%q\n' "$SIM_URL" "$SIM_PID" "$SIM_LOG"
fi
