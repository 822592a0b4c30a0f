#!/usr/bin/env bash
# Builds the tsan preset (ThreadSanitizer, clang-19) for the code that runs
# threads, and runs it: the HTTP transport and its prefetching of listing
# pages, the loopback test servers, the API clients and paged listings
# over them, and a listing of the real executable against the simulator
# (both under the sanitizer), over plain HTTP and HTTPS. Any report fails
# the run. Only the targets it needs are built, not the whole tree.
#
#   scripts/tsan.sh [REPEAT]    the paging tests REPEAT times each (default 20, or TSAN_REPEAT)
set -euo pipefail
# Under high-entropy address space randomisation some kernels map a
# program where ThreadSanitizer wants its shadow memory ("FATAL:
# ThreadSanitizer: unexpected memory mapping"). This script and so every
# program it starts run with the layout fixed (setarch -R, util-linux, on
# every Debian); the layout is inherited.
if [ -z "${VT_TSAN_FIXED_LAYOUT:-}" ]; then
  VT_TSAN_FIXED_LAYOUT=1 exec setarch -R bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
repeat="${1:-${TSAN_REPEAT:-20}}"
export LC_ALL=C.UTF-8

# The test binaries (under build/tsan), each run whole.
suites=(
  src/platform/http/platform_http_test
  src/client/client_test
  src/client/compute/client_compute_test
  src/plugin/api/plugin_api_test
  src/plugin/commands/kx/plugin_commands_kx_test
  src/plugin/commands/kx/compute/plugin_commands_kx_compute_test
)
# The tests whose threads meet at page boundaries, run again and again: a
# single run sees few of their interleavings.
paging=(
  "src/platform/http/platform_http_test Prefetch.*"
  "src/plugin/commands/kx/compute/plugin_commands_kx_compute_test InstancesPaging.*:*Pages*"
  "src/plugin/api/plugin_api_test ResourceGroupLookup.*Pages*"
)

. scripts/lib.sh
echo "Building the tsan preset into build/tsan ..."
cmake --preset tsan "${compiler_launcher[@]}" >/dev/null
targets=(vantor-ng vantor-sim)
for s in "${suites[@]}"; do targets+=("${s##*/}"); done
build_preset tsan --target "${targets[@]}"

# A report ends the process at once with exit code 66, whatever the tests
# said. Nothing is suppressed: libcurl and OpenSSL are not instrumented,
# but what the sanitizer sees of them (their locks, threads and system
# calls) has given no report.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
if symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer); then
  TSAN_OPTIONS+=" external_symbolizer_path=$symbolizer"
fi
export TSAN_OPTIONS

scratch="$(mktemp -d)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

status=0
# Runs one test binary; its output is shown only when it fails.
run_suite() {
  local bin=$1 log
  shift
  log="$scratch/$(basename "$bin").log"
  if "build/tsan/$bin" "$@" >"$log" 2>&1; then
    echo "tsan $(basename "$bin")${*:+ $*}: $(grep -c '^\[       OK \]' "$log") tests passed, no report"
  else
    echo "tsan $(basename "$bin")${*:+ $*}: FAILED" >&2
    grep -A60 -m3 'WARNING: ThreadSanitizer' "$log" >&2 || tail -n 60 "$log" >&2
    status=1
  fi
}
for s in "${suites[@]}"; do run_suite "$s"; done
for p in "${paging[@]}"; do run_suite "${p%% *}" --gtest_filter="${p#* }" --gtest_repeat="$repeat"; done

# A listing end to end: the plug-in's prefetching thread and libcurl
# against the simulator's thread pool, 11 pages of instances as a table and
# as JSON, over HTTP and over HTTPS.
sim=build/tsan/sim/vantor-sim
vt=build/tsan/src/main/vantor-ng
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
  >/dev/null 2>&1
token="$("$sim" --make-token)"
. sim/start-sim.sh
listing() {
  local scheme=$1 tls=() failed=0
  shift
  [ "$scheme" = https ] && tls=(--tls-cert "$scratch/cert.pem" --tls-key "$scratch/key.pem")
  VANTOR_SIM=$sim SIM_LOG_DIR=$scratch start_sim --token "$token" --generate instances=500 "${tls[@]}"
  sim_pid=$SIM_PID
  local config="$scratch/config-$scheme"
  mkdir -m 700 "$config"
  printf '{"CloudType":"public","Region":"us-south","IAMEndpoint":"%s","IAMToken":"Bearer %s",%s}\n' \
    "$SIM_URL" "$token" '"IAMRefreshToken":"sim-initial-refresh-token","Account":{"GUID":"a1b2c3d4e5f60718293a4b5c6d7e8f90","Name":"Demo","Owner":"dana@example.com"},"ResourceGroup":{"GUID":"6f195214d8674c679b21656ba127bca1","Name":"Default"}' \
    >"$config/config.json"
  local -a env=(QUENORCLOUD_CLI=quenorcloud QUENORCLOUD_PLUGIN_NAMESPACE=vt-ng
    QUENORCLOUD_CONFIG_HOME="$config" QUENORCLOUD_VT_NG_API_ENDPOINT="$SIM_URL"
    IAM_ENDPOINT="$SIM_URL" RESOURCE_MANAGER_ENDPOINT="$SIM_URL" SSL_CERT_FILE="$scratch/cert.pem")
  local out="$scratch/$scheme"
  if ! env "${env[@]}" "$vt" instances >"$out.table" 2>"$out.err" ||
     [ "$(grep -cE '^[0-9a-f]{8}-[0-9a-f]{4}-' "$out.table")" != 504 ]; then
    failed=1
  elif ! env "${env[@]}" "$vt" instances --json >"$out.json" 2>>"$out.err" ||
       [ "$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$out.json")" != 504 ]; then
    failed=1
  fi
  curl -s --cacert "$scratch/cert.pem" -X POST "$SIM_URL/sim/shutdown" >/dev/null || kill "$sim_pid"
  wait "$sim_pid" || failed=1
  sim_pid=""
  if [ $failed -eq 0 ]; then
    echo "tsan listing over $scheme: 504 instances as a table and as JSON, no report"
  else
    echo "tsan listing over $scheme: FAILED" >&2
    cat "$out.err" "$SIM_LOG" >&2
    tail -n 5 "$out.table" >&2 || true
    status=1
  fi
}
listing http
listing https
exit "$status"
