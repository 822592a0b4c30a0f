#!/usr/bin/env bash
# A short tour of the plug-in against the local simulator of the cloud.
#
# Installs what is missing, builds the release preset when needed, starts
# vantor-sim on a free loopback port with a temporary host configuration
# (logged in, region us-south targeted), runs a few commands and stops the
# simulator again, also when a step fails or the tour is interrupted.
#
# VANTOR_BUILD=DIR takes the binaries from an existing build directory
# instead of building the release preset.
set -euo pipefail
# The same tour whatever the caller's locale (C.UTF-8 is part of every Debian glibc).
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
root="$(pwd)"
. scripts/lib.sh

scripts/deps.sh
build="${VANTOR_BUILD:-}"
if [ -z "$build" ]; then
  echo "Building the release preset into build/release ..."
  cmake --preset release >/dev/null
  build_preset release --target vantor-ng vantor-sim
  build="$root/build/release"
fi

vt="$build/src/main/vantor-ng"
export VANTOR_SIM="$build/sim/vantor-sim"

work="$(mktemp -d "${TMPDIR:-/tmp}/vantor-demo.XXXXXX")"
SIM_PID=""
SIM_URL=""
stop_sim() {
  if [ -n "$SIM_PID" ]; then
    if [ -n "$SIM_URL" ]; then curl -s -m 5 -X POST "$SIM_URL/sim/shutdown" >/dev/null 2>&1 || true; fi
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

# The seed without its bulk clones, so that the lists stay short.
jq 'del(.generate)' sim/seed.json >"$work/seed.json"
token="$("$VANTOR_SIM" --make-token --seed "$work/seed.json")"

# shellcheck source=../sim/start-sim.sh
. sim/start-sim.sh
SIM_LOG_DIR="$work"  # the simulator's log goes with the rest of the work directory
start_sim --seed "$work/seed.json" --token "$token"

mkdir -m 700 "$work/config"
jq -n --arg url "$SIM_URL" --arg token "Bearer $token" '{
  CloudType: "public",
  Region: "us-south",
  RegionID: "qvrn:v1:public:quenor:us-south",
  IAMEndpoint: $url,
  IAMToken: $token,
  IAMRefreshToken: "sim-initial-refresh-token",
  Account: {GUID: "a1b2c3d4e5f60718293a4b5c6d7e8f90", Name: "Demo Account", Owner: "dana@example.com"},
  ResourceGroup: {GUID: "6f195214d8674c679b21656ba127bca1", Name: "Default", State: "ACTIVE",
                  Default: true, QuotaID: ""}
}' >"$work/config/config.json"
chmod 600 "$work/config/config.json"

# What the host would set for the plug-in.
export QUENORCLOUD_CONFIG_HOME="$work/config"
export QUENORCLOUD_VT_NG_API_ENDPOINT="$SIM_URL"
export IAM_ENDPOINT="$SIM_URL"
export RESOURCE_MANAGER_ENDPOINT="$SIM_URL"
export QUENORCLOUD_PLUGIN_NAMESPACE="vt-ng"
export QUENORCLOUD_CLI="quenorcloud"

bold="" plain=""
if [ -t 1 ]; then bold=$'\033[1m' plain=$'\033[0m'; fi
step() {
  printf '\n%s$ quenorcloud vt-ng %s%s\n' "$bold" "$*" "$plain"
}

echo "Simulator listening on $SIM_URL"

step instances
"$vt" instances

id="$("$vt" instances --json | jq -r '.[0].id')"
step instance "$id"
"$vt" instance "$id"

step images --json
images="$("$vt" images --json)"
sed -n '1,25p' <<<"$images"
echo "... ($(jq length <<<"$images") images in all)"

step instance-stop "$id" --force
"$vt" instance-stop "$id" --force

step instance-actions "$id"
"$vt" instance-actions "$id"
