# Shared pieces of the process benchmarks; sourced, not run.
#
# Every benchmark script takes the build directory as its first argument
# (default build/release) and expects the release build to be there.

# Figures and the measured programs' output must not depend on the caller's
# locale (C.UTF-8 is part of every Debian glibc).
export LC_ALL=C.UTF-8

BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# bench_init BUILD_DIR: checks the tools, makes a private scratch directory
# ($BENCH_TMP, removed on exit, with any simulator started here) and sets
# $BUILD to the absolute build directory.
bench_init() {
  BUILD="$(cd "${1:-$BENCH_ROOT/build/release}" && pwd)"
  local tool missing=()
  for tool in hyperfine jq curl openssl g++; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "missing tools: ${missing[*]} (scripts/deps.sh installs them)" >&2
    exit 1
  fi
  umask 077  # the scratch directory holds tokens and a private key
  BENCH_TMP="$(mktemp -d "${TMPDIR:-/tmp}/vantor-bench.XXXXXX")"
  SIM_PID=""
  trap bench_cleanup EXIT
  # Measured programs must not trace, colour or take a proxy detour.
  unset QUENORCLOUD_TRACE STRATOVA_TRACE http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
}

bench_cleanup() {
  if [ -n "${SIM_PID:-}" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  [ -n "${BENCH_TMP:-}" ] && rm -rf "$BENCH_TMP"
}

# bench_start_sim ARGS...: starts the simulator ($VANTOR_SIM, else the
# build's) with a fresh token ($SIM_TOKEN); sets $SIM_URL and $SIM_PID.
bench_start_sim() {
  export VANTOR_SIM="${VANTOR_SIM:-$BUILD/sim/vantor-sim}"
  if [ ! -x "$VANTOR_SIM" ]; then
    echo "no simulator at $VANTOR_SIM: build the release preset first" >&2
    exit 1
  fi
  SIM_TOKEN="$("$VANTOR_SIM" --make-token)"
  # shellcheck source=../sim/start-sim.sh
  . "$BENCH_ROOT/sim/start-sim.sh"
  SIM_LOG_DIR="$BENCH_TMP"  # removed with the scratch directory
  start_sim --token "$SIM_TOKEN" "$@"
}

# bench_stop_sim: ends the simulator started above.
bench_stop_sim() {
  if [ -n "${SIM_PID:-}" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
  fi
}

# bench_compare TITLE TARGET RUNS WARMUP NAME_A CMD_A NAME_B CMD_B
#
# Runs both commands RUNS times each (after WARMUP runs) without a shell
# in between, then prints both means, medians and CPU times and the ratio
# A/B of the means against TARGET (a factor such as 1.0), with the ratios
# of the medians and of the CPU times, which a busy machine disturbs less.
# Commands are single strings split at blanks, as hyperfine splits them.
bench_compare() {
  local title="$1" target="$2" runs="$3" warmup="$4" name_a="$5" cmd_a="$6" name_b="$7" cmd_b="$8"
  local out="$BENCH_TMP/result.json"
  if ! hyperfine --shell=none --style none --warmup "$warmup" --runs "$runs" --export-json "$out" \
      "$cmd_a" "$cmd_b" >/dev/null 2>"$BENCH_TMP/hyperfine.err"; then
    cat "$BENCH_TMP/hyperfine.err" >&2
    return 1
  fi
  jq -r --arg title "$title" --arg a "$name_a" --arg b "$name_b" --arg target "$target" \
        --argjson runs "$runs" '
    def fixed($digits):  # tostring with exactly $digits decimals
      pow(10; $digits) as $scale | (. * $scale | round) as $n
      | ($n % $scale | tostring) as $frac
      | (($n - ($n % $scale)) / $scale | tostring) + "."
        + ("0" * ($digits - ($frac | length))) + $frac;
    def ms: . * 1000 | fixed(1);
    def pad($n): tostring | . + (" " * ([$n - length, 0] | max));
    def line($name; $r):
      "  " + ($name | pad(44)) + ($r.mean | ms) + " ± " + ($r.stddev | ms) + " ms"
      + "  (median " + ($r.median | ms) + " ms, cpu " + (($r.user + $r.system) | ms) + " ms)";
    .results as [$ra, $rb]
    | ($ra.mean / $rb.mean) as $ratio
    | ($ra.median / $rb.median) as $mratio
    | (($ra.user + $ra.system) / ($rb.user + $rb.system)) as $cratio
    | "\($title): mean per run, \($runs) runs each",
      line($a; $ra),
      line($b; $rb),
      "  " + ("ratio" | pad(44)) + ($ratio | fixed(2)) + "x"
      + " (medians " + ($mratio | fixed(2)) + "x, cpu " + ($cratio | fixed(2)) + "x); target <= \($target)x: "
      + (if $ratio <= ($target | tonumber) then "met" else "MISSED" end)
  ' "$out"
}
