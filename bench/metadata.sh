#!/usr/bin/env bash
# The host's metadata request ("vantor-ng SendMetadata") against the
# smallest possible programs: a static and a dynamically linked C++
# hello-world built here, each pair run RUNS times alternately; then the
# instructions SendMetadata executes in English and in German (callgrind).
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
g++ -static -O2 -o "$BENCH_TMP/hello-static" "$BENCH_TMP/hello.cc"
g++ -O2 -o "$BENCH_TMP/hello-dynamic" "$BENCH_TMP/hello.cc"
rm -f "$BENCH_TMP/hello.cc"

# The plug-in reads the host configuration's locale at start-up: give it an
# empty configuration directory of its own rather than the user's. The
# locale comes from LC_ALL (C.UTF-8: English).
export HOME="$BENCH_TMP" QUENORCLOUD_CONFIG_HOME="$BENCH_TMP/config" LANG=C.UTF-8
"$exe" SendMetadata >"$BENCH_TMP/metadata.json"
jq -e '.Commands | length > 0' "$BENCH_TMP/metadata.json" >/dev/null ||
  { echo "SendMetadata did not print the metadata record" >&2; exit 1; }
size=$(wc -c <"$BENCH_TMP/metadata.json")
rm -f "$BENCH_TMP/metadata.json"

bench_compare "SendMetadata ($size bytes of JSON)" 2.0 "$runs" 20 \
  "vantor-ng SendMetadata" "$exe SendMetadata" \
  "static C++ hello-world (g++ -static -O2)" "$BENCH_TMP/hello-static"
bench_compare "SendMetadata ($size bytes of JSON)" 2.0 "$runs" 20 \
  "vantor-ng SendMetadata" "$exe SendMetadata" \
  "dynamic C++ hello-world (g++ -O2)" "$BENCH_TMP/hello-dynamic"

# Instruction counts do not depend on load. German is chosen through the
# locale variables (de_DE.UTF-8 need not be installed: only its name counts).
en=$(bench_instructions "$exe" SendMetadata)
# (The assignment is made quietly: this shell itself has no such locale.)
de=$({ export LC_ALL=de_DE.UTF-8; } 2>/dev/null; bench_instructions "$exe" SendMetadata)
verdict() { [ "$1" -le "$2" ] && echo met || echo MISSED; }
echo "SendMetadata instructions (callgrind)"
echo "  English (C.UTF-8)          $en; target <= 1500000: $(verdict "$en" 1500000)"
echo "  German (de_DE.UTF-8)       $de; target <= 2000000: $(verdict "$de" 2000000)"
