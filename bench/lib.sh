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
  for tool in python3 valgrind jq curl openssl g++; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "missing tools: ${missing[*]} (scripts/deps.sh installs them)" >&2
    exit 1
  fi
  export LC_ALL=C.UTF-8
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
# Runs both commands alternately RUNS times each (after WARMUP pairs) and
# prints the paired medians of the CPU and the wall ratio A/B, judged on
# the CPU ratio against TARGET (a factor such as 1.0); see paired.py.
# Commands are single strings split at blanks.
bench_compare() {
  python3 "$BENCH_ROOT/bench/paired.py" "$@"
}

# bench_instructions COMMAND...: the instructions the command executes
# (valgrind's callgrind "Collected"), which machine load does not change.
bench_instructions() {
  local log="$BENCH_TMP/callgrind.log"
  valgrind --tool=callgrind --callgrind-out-file="$BENCH_TMP/callgrind.out" "$@" >/dev/null 2>"$log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
  rm -f "$BENCH_TMP/callgrind.out" "$log"
}

# bench_login SSL_DISABLED: a host configuration logged in to the simulator's
# account with a region and a resource group targeted, in a configuration
# directory of its own, and the environment the host gives the plug-in;
# also writes the API request headers to $BENCH_TMP/headers for curl (a
# file, so that the token stays out of the process list).
bench_login() {
  local config="$BENCH_TMP/config"
  mkdir -p "$config"
  jq -n --arg url "$SIM_URL" --arg token "Bearer $SIM_TOKEN" --argjson tls "$1" '{
    SSLDisabled: $tls,
    CloudType: "public", Region: "us-south", RegionID: "qvrn:v1:public:quenor:us-south",
    IAMEndpoint: $url, IAMToken: $token, IAMRefreshToken: "sim-initial-refresh-token",
    Account: {GUID: "a1b2c3d4e5f60718293a4b5c6d7e8f90", Name: "Dana'"'"'s Account", Owner: "dana@example.com"},
    ResourceGroup: {GUID: "6f195214d8674c679b21656ba127bca1", Name: "Default", State: "ACTIVE",
                    Default: true, QuotaID: ""}
  }' >"$config/config.json"
  export HOME="$BENCH_TMP" LANG=en_US.UTF-8 QUENORCLOUD_CONFIG_HOME="$config" \
         QUENORCLOUD_VT_NG_API_ENDPOINT="$SIM_URL" IAM_ENDPOINT="$SIM_URL" RESOURCE_MANAGER_ENDPOINT="$SIM_URL" \
         QUENORCLOUD_PLUGIN_NAMESPACE=vt-ng QUENORCLOUD_CLI=quenorcloud QUENORCLOUD_COLOR=false
  printf 'Authorization: Bearer %s\nAccept: application/json\nContent-Type: application/json\n' \
    "$SIM_TOKEN" >"$BENCH_TMP/headers"
}
