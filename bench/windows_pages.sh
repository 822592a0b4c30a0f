#!/usr/bin/env bash
# The cost of a page of "instances" for the Windows executable under wine
# against the Linux executable, both listing the simulator's 5,004
# instances (101 pages of 50, plain HTTP on loopback), and how much of it
# wine's WinHTTP costs by itself: bench/winhttp_pages.c replays the same
# page requests through WinHTTP on one session, curl replays them over one
# connection. A page's cost is a listing's wall time less the program's
# start (SendMetadata for the plug-in, a run without requests for the
# replays), over the pages. All commands run interleaved, RUNS times each;
# the figures are medians after one round of warming up.
#
#     bench/windows_pages.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]    RUNS=10 by default
#
# Needs wine and mingw-w64 (scripts/deps.sh windows) and both release
# builds (cmake --build --preset release; scripts/windows.sh --build). Its
# wine prefix lives in the scratch directory.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/../scripts/lib.sh"
bench_init "${1:-}"
runs="${RUNS:-10}"
win_build="$(cd "${2:-$BENCH_ROOT/build/windows-release}" && pwd)"

exe="$BUILD/src/main/vantor-ng"
win_exe="$win_build/src/main/vantor-ng.exe"
for f in "$exe" "$win_exe"; do
  [ -x "$f" ] || { echo "no $f: build both release presets first" >&2; exit 1; }
done
for tool in wine wineserver x86_64-w64-mingw32-gcc-posix; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool (scripts/deps.sh windows)" >&2; exit 1; }
done

export WINEPREFIX="$BENCH_TMP/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# wine leaves the directory of its server socket behind: wine-XXXXXX in the
# temporary directory, holding server-<device>-<inode> of the prefix.
windows_cleanup() {
  local id d
  if id=$(stat -c %D-%i "$WINEPREFIX" 2>/dev/null); then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    id="server-${id%-*}-$(printf %x "${id#*-}")"
    for d in "${TMPDIR:-/tmp}"/wine-*/"$id"; do
      if [ -d "$d" ]; then rm -rf "$(dirname "$d")"; fi
    done
  fi
  bench_cleanup
}
trap windows_cleanup EXIT
# One server for all the short wine runs, as the tests keep it.
start_wine_prefix

bench_start_sim --generate instances=5000
bench_login false

# The page requests as the plug-in makes them, for both replays.
curl -sSf --noproxy 127.0.0.1 -X DELETE "$SIM_URL/sim/requests" >/dev/null
"$exe" instances >"$BENCH_TMP/linux.out"
curl -sSf --noproxy 127.0.0.1 "$SIM_URL/sim/requests?service=vpc" |
  jq -r --arg base "$SIM_URL" '.[] | select(.method == "GET") | $base + .target' >"$BENCH_TMP/urls"
pages=$(wc -l <"$BENCH_TMP/urls")
awk '{ print "url = \"" $0 "\""; print "output = /dev/null" }' "$BENCH_TMP/urls" >"$BENCH_TMP/curl.cfg"
: >"$BENCH_TMP/no-urls"

# Both executables must print the same table before their times mean anything.
run_wine "$win_exe" instances >"$BENCH_TMP/windows.out"
if ! cmp -s "$BENCH_TMP/linux.out" "$BENCH_TMP/windows.out"; then
  echo "windows pages: SKIPPED, the two executables print different tables" >&2
  exit 1
fi

replay="$BENCH_TMP/winhttp_pages.exe"
x86_64-w64-mingw32-gcc-posix -O2 -Wall -o "$replay" "$BENCH_ROOT/bench/winhttp_pages.c" -lwinhttp
run_wine "$replay" "$BENCH_TMP/urls" "$BENCH_TMP/headers" >"$BENCH_TMP/replay.out"
head -n 1 "$BENCH_TMP/replay.out" | grep -q "^$pages pages" ||
  { echo "the WinHTTP replay failed:" >&2; cat "$BENCH_TMP/replay.out" >&2; exit 1; }

echo "Windows page cost: instances over $pages pages (HTTP on loopback), $runs interleaved runs each"
python3 - "$BENCH_ROOT/bench" "$runs" "$pages" \
  "wine vantor-ng.exe instances" "setarch -R wine $win_exe instances" \
  "wine vantor-ng.exe SendMetadata" "setarch -R wine $win_exe SendMetadata" \
  "vantor-ng instances" "$exe instances" \
  "vantor-ng SendMetadata" "$exe SendMetadata" \
  "wine winhttp_pages.exe" "setarch -R wine $replay $BENCH_TMP/urls $BENCH_TMP/headers" \
  "wine winhttp_pages.exe (no page)" "setarch -R wine $replay $BENCH_TMP/no-urls $BENCH_TMP/headers" \
  "curl (one connection)" "curl -sSf --noproxy 127.0.0.1 -H @$BENCH_TMP/headers -K $BENCH_TMP/curl.cfg" \
  "curl (no page)" "curl -sSf -o /dev/null file:///dev/null" <<'PY'
import statistics
import sys

sys.path.insert(0, sys.argv[1])
from paired import run_once  # noqa: E402

runs, pages = int(sys.argv[2]), int(sys.argv[3])
named = list(zip(sys.argv[4::2], sys.argv[5::2]))
times = {name: [] for name, _ in named}
# A first round warms the caches (and wine's prefix) for all alike.
for _, cmd in named:
    run_once(cmd.split())
for _ in range(runs):
    for name, cmd in named:
        times[name].append(run_once(cmd.split()))
med = {name: statistics.median(w for w, _ in t) * 1000 for name, t in times.items()}
cpu = {name: statistics.median(c for _, c in t) * 1000 for name, t in times.items()}
for name, _ in named:
    print(f"  {name:<36}wall median {med[name]:8.1f} ms, cpu median {cpu[name]:7.1f} ms")


def per_page(listing, start):
    return (med[listing] - med[start]) / pages


linux = per_page("vantor-ng instances", "vantor-ng SendMetadata")
windows = per_page("wine vantor-ng.exe instances", "wine vantor-ng.exe SendMetadata")
floor = per_page("wine winhttp_pages.exe", "wine winhttp_pages.exe (no page)")
curl = per_page("curl (one connection)", "curl (no page)")
ratio = windows / linux
print(f"  a page: Linux {linux:.2f} ms, wine {windows:.2f} ms: {ratio:.2f}x; "
      f"target <= 1.5x: {'met' if ratio <= 1.5 else 'MISSED'}")
print(f"  wine's WinHTTP alone: {floor:.2f} ms a page against curl's {curl:.2f} ms "
      f"({floor / linux:.2f}x the Linux plug-in's page); "
      f"the plug-in's own part under wine: {windows - floor:.2f} ms a page, on Linux {linux - curl:.2f} ms")
PY
echo "wine's WinHTTP, call by call (one run of the replay):"
run_wine "$replay" "$BENCH_TMP/urls" "$BENCH_TMP/headers" | sed 's/^/  /'
echo "the same, in asynchronous mode as the plug-in runs it:"
run_wine "$replay" "$BENCH_TMP/urls" "$BENCH_TMP/headers" --async | sed 's/^/  /'
bench_stop_sim
