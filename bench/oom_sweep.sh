#!/usr/bin/env bash
# "vantor-ng instances" (the table) and "instances --json" over 5,004
# instances (simulator --generate instances=5000) under an address-space
# limit (prlimit --as) from 40 to 80 MiB in steps of 4: wherever memory
# runs out, the run must end as a failure (exit 1) or get through (exit 0),
# never abort, never dump core, and leave config.json as it was. Prints one
# row per run (limit, mode, exit code, the first line of standard error)
# and fails when any run ended otherwise. After a "FAILED" (on standard
# error, or on standard output where the plug-in reports a failed request)
# comes the end of its message.
#
#     bench/oom_sweep.sh [BUILD_DIR]    LIMITS="40 44 ... 80" (MiB) by default
#
# Core files are let through for the runs (ulimit -c up to the hard limit),
# each run in a directory of its own, so a dump shows as a file.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_init "${1:-}"
limits="${LIMITS:-$(seq 40 4 80)}"
exe="$BUILD/src/main/vantor-ng"
[ -x "$exe" ] || { echo "no $exe: build the release preset first" >&2; exit 1; }
command -v prlimit >/dev/null || { echo "prlimit (util-linux) is missing" >&2; exit 1; }

bench_start_sim --generate "instances=5000"
bench_login false
config="$QUENORCLOUD_CONFIG_HOME/config.json"
before="$(sha256sum <"$config")"

bad=0
printf '%-6s %-6s %-5s %s\n' "MiB" "mode" "exit" "first line of standard error"
for limit in $limits; do
  for mode in json table; do
    args=(instances)
    [ "$mode" = json ] && args+=(--json)
    run="$BENCH_TMP/run-$limit-$mode"
    mkdir -p "$run"
    code=0
    # The shell's own report of a run killed by a signal goes nowhere: the
    # table says it.
    {
      (
        cd "$run"
        ulimit -c "$(ulimit -Hc)" 2>/dev/null || true
        exec prlimit --as=$((limit << 20)) -- "$exe" "${args[@]}" >"$run/out" 2>"$run/err"
      ) || code=$?
    } 2>/dev/null
    first="$(head -n 1 "$run/err" | tr -d '\r')"
    # The plug-in's own command failures go to standard output ("FAILED"
    # and the message): their cause is shown after the stream's line.
    cause="$(awk 'f { print; exit } /^FAILED$/ { f = 1 }' "$run/err" "$run/out" | tr -d '\r')"
    [ -n "$cause" ] && first="${first:-(empty; FAILED on stdout)} / ${cause##*: }"
    note=""
    if compgen -G "$run/core*" >/dev/null; then
      note=" [core dumped]"
      bad=1
    fi
    case "$code" in
      0 | 1) ;;
      *) bad=1 ;;
    esac
    if [ "$(sha256sum <"$config")" != "$before" ]; then
      note="$note [config.json changed]"
      bad=1
    fi
    printf '%-6s %-6s %-5s %s%s\n' "$limit" "$mode" "$code" "${first:-(empty)}" "$note"
    rm -rf "$run"
  done
done
bench_stop_sim
if [ "$bad" -ne 0 ]; then
  echo "FAILED: a run ended other than with 0 or 1, dumped core or changed config.json" >&2
  exit 1
fi
echo "every run ended with 0 or 1, no core, config.json unchanged"
