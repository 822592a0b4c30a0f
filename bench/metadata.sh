#!/usr/bin/env bash
# The host's metadata request ("vantor-ng SendMetadata") against the
# smallest possible program: a static C++ hello-world built here, each
# started RUNS times.
#
#     bench/metadata.sh [BUILD_DIR]        RUNS=300 by default
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_init "${1:-}"
runs="${RUNS:-300}"

exe="$BUILD/src/main/vantor-ng"
[ -x "$exe" ] || { echo "no $exe: build the release preset first" >&2; exit 1; }

cat >"$BENCH_TMP/hello.cc" <<'CC'
#include <iostream>
int main() {
  std::cout << "Hello, world!\n";
  return 0;
}
CC
g++ -static -O2 -o "$BENCH_TMP/hello" "$BENCH_TMP/hello.cc"

# The plug-in reads the host configuration's locale at start-up: give it an
# empty configuration directory of its own rather than the user's.
export HOME="$BENCH_TMP" QUENORCLOUD_CONFIG_HOME="$BENCH_TMP/config" LANG=C.UTF-8
"$exe" SendMetadata >"$BENCH_TMP/metadata.json"
jq -e '.Commands | length > 0' "$BENCH_TMP/metadata.json" >/dev/null ||
  { echo "SendMetadata did not print the metadata record" >&2; exit 1; }

bench_compare "SendMetadata ($(wc -c <"$BENCH_TMP/metadata.json") bytes of JSON)" 3.0 "$runs" 20 \
  "vantor-ng SendMetadata" "$exe SendMetadata" \
  "static C++ hello-world (g++ -static -O2)" "$BENCH_TMP/hello"
