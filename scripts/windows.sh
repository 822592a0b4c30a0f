#!/usr/bin/env bash
# Builds the 64-bit Windows executable with Debian's mingw-w64 and runs its
# unit and end-to-end tests under wine, then checks that its metadata
# answer is byte for byte the Linux build's.
#
#   scripts/windows.sh            build and test
#   scripts/windows.sh --build    build only (no wine needed)
#
# The libraries Debian does not ship for mingw are built once into
# build/windows-deps/prefix: GoogleTest from Debian's own sources in
# /usr/src/googletest, and utf8proc's widths from the host's own library
# (so both builds measure text widths alike). Nothing outside the build
# directory is changed.
set -euo pipefail
# wine makes non-ASCII file names only under a UTF-8 locale, and a clean
# environment has none (C.UTF-8 is part of every Debian glibc).
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
. scripts/lib.sh
root=$PWD

build_only=0
[ "${1:-}" = "--build" ] && build_only=1

scripts/deps.sh windows

deps=$root/build/windows-deps
prefix=$deps/prefix
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$deps" "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/lib/cmake"

# --- nlohmann-json: header-only; only its own headers are exposed, never
# the rest of the host's /usr/include.
if [ ! -f "$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | sed 's/-.*//')
  mkdir -p "$prefix/lib/cmake/nlohmann_json"
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<EOF
# Made by scripts/windows.sh: the host's header-only nlohmann-json.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
endif()
EOF
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION STREQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
EOF
fi

# --- utf8proc: the two functions the program calls, with the character
# widths of the host's own libutf8proc written into a table by a small host
# program, so that both builds measure text alike; checked against the host
# library before use.
shim=$root/scripts/windows
if [ ! -f "$prefix/lib/libutf8proc.a" ] || [ "$shim/utf8proc_shim.c" -nt "$prefix/lib/libutf8proc.a" ] ||
   [ "$shim/widths_gen.c" -nt "$prefix/lib/libutf8proc.a" ]; then
  version=$(dpkg-query -W -f='${Version}' libutf8proc-dev)
  work=$deps/utf8proc
  rm -rf "$work" && mkdir -p "$work"
  host_utf8proc=$(pkg-config --cflags --libs libutf8proc)
  # shellcheck disable=SC2086
  gcc -O2 -o "$work/widths_gen" "$shim/widths_gen.c" $host_utf8proc
  "$work/widths_gen" >"$work/utf8proc_table.c"
  gcc -O2 -I"$shim" -Dutf8proc_iterate=shim_iterate -Dutf8proc_charwidth=shim_charwidth \
    -c "$shim/utf8proc_shim.c" -o "$work/shim_host.o"
  gcc -O2 -I"$shim" -c "$work/utf8proc_table.c" -o "$work/table_host.o"
  # shellcheck disable=SC2086
  gcc -O2 -o "$work/shim_check" "$shim/shim_check.c" "$work/shim_host.o" "$work/table_host.o" $host_utf8proc
  "$work/shim_check"
  "$triple-gcc-posix" -O2 -I"$shim" -c "$shim/utf8proc_shim.c" -o "$work/utf8proc_shim.o"
  "$triple-gcc-posix" -O2 -I"$shim" -c "$work/utf8proc_table.c" -o "$work/utf8proc_table.o"
  rm -f "$prefix/lib/libutf8proc.a"
  "$triple-gcc-ar-posix" rcs "$prefix/lib/libutf8proc.a" "$work/utf8proc_shim.o" "$work/utf8proc_table.o"
  cp "$shim/utf8proc.h" "$prefix/include/utf8proc.h"
  cat >"$prefix/lib/pkgconfig/libutf8proc.pc" <<EOF
prefix=$prefix
Name: libutf8proc
Description: utf8proc's decoding and widths (static, built for Windows from the host's tables)
Version: ${version%%-*}
Libs: -L\${prefix}/lib -lutf8proc
Cflags: -I\${prefix}/include
EOF
fi

# --- GoogleTest from Debian's sources.
if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVT_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$deps/googletest-build" -j 8 >/dev/null
  cmake --install "$deps/googletest-build" >/dev/null
fi

# --- the executable and its tests.
cmake --preset windows-release -DVT_WINDOWS_DEPS="$prefix" >/dev/null
echo "Building the windows-release preset into build/windows-release ..."
build_preset windows-release -j 8
win_build=$root/build/windows-release
exe=$win_build/src/main/vantor-ng.exe
echo "Windows executable: $exe"
[ $build_only -eq 1 ] && exit 0

# --- one wine prefix for this run, in the build directory.
export WINEPREFIX=$win_build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
rm -rf "$WINEPREFIX"
# wine leaves the directory of its server socket behind: wine-XXXXXX in the
# temporary directory, holding server-<device>-<inode> of the prefix.
tls_pid=""
cleanup() {
  exec 9>&- 2>/dev/null || true
  [ -n "$tls_pid" ] && kill "$tls_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  kill_wine_prefix_processes
  local id d
  id=$(stat -c %D-%i "$WINEPREFIX" 2>/dev/null) || return 0
  id="server-${id%-*}-$(printf %x "${id#*-}")"
  for d in "${TMPDIR:-/tmp}"/wine-*/"$id" "${XDG_RUNTIME_DIR:-/nonexistent}"/wine-*/"$id"; do
    if [ -d "$d" ]; then rm -rf "$(dirname "$d")"; fi
  done
}
trap cleanup EXIT
start_wine_prefix
server=$(wine_server_pid)
[ -n "$server" ] || { echo "no wine server runs for $WINEPREFIX" >&2; exit 1; }
# The tests are meant to run on that one server from start to end. Under a
# heavy load it has still ended now and then in the middle of the unit
# tests, with no crash report and no signal of ours found; the tests it was
# serving then wait until their time limit or fail with "wine client
# error". same_server says so, starts a persistent server again for the
# rest of the run and fails; the unit tests then run their failures once
# more.
same_server() {
  local now
  now=$(wine_server_pid)
  [ "$now" = "$server" ] && return 0
  echo "note: the wine server of $WINEPREFIX ended during $1 (it was $server, now '$now')" >&2
  if [ -z "$now" ] && start_wine_server; then now=$(wine_server_pid); fi
  server=$now
  return 1
}

# HTTPS servers for the transport tests (a test CA's certificates for the
# name localhost, since wine cannot match certificates for IP addresses),
# with that CA among the prefix's trusted roots, and the control server of
# the TLS fronts the tests' loopback servers ask for. They run until the
# script closes their standard input.
tls_dir=$win_build/tls
rm -rf "$tls_dir" && mkdir -p "$tls_dir"
"$triple-gcc-posix" -O2 -o "$tls_dir/add_test_root.exe" scripts/windows/add_test_root.c -lcrypt32
mkfifo "$tls_dir/stop"
python3 src/platform/http/testing/tls_servers.py "$tls_dir/certs" <"$tls_dir/stop" >"$tls_dir/urls" &
tls_pid=$!
exec 9>"$tls_dir/stop"
# The control server's line comes last, once every server listens.
for _ in $(seq 100); do
  grep -q '^front=' "$tls_dir/urls" && break
  sleep 0.2
done
grep -q '^front=' "$tls_dir/urls" || { echo "the test HTTPS servers did not start" >&2; exit 1; }
run_wine "$tls_dir/add_test_root.exe" "$tls_dir/certs/ca.crt"
while IFS='=' read -r name url; do
  export "VT_TEST_HTTPS_$(echo "$name" | tr '[:lower:]' '[:upper:]')=$url"
done <"$tls_dir/urls"

# The locales the end-to-end cases start the executable in, made for wine
# in the build directory (it maps LANG to a Windows locale only through a
# locale the C library has).
# localedef may leave a half-made directory behind and exit 1 for mere
# warnings, so a locale counts as made only when the C library loads it
# with its character map.
locales=$win_build/locales
mkdir -p "$locales"
locale_loads() { [ "$(LOCPATH=$locales LC_ALL=$1 locale charmap 2>/dev/null)" = "$2" ]; }
for spec in de_AT.UTF-8 de_DE.UTF-8 en_US.UTF-8 fr_FR.UTF-8 nl_NL.UTF-8 pt_PT.UTF-8 zh_CN.UTF-8 zh_TW.UTF-8 \
            ko_KR:EUC-KR; do
  name=${spec%%:*}
  charset=UTF-8
  [ "$name" != "$spec" ] && charset=${spec#*:}
  locale_loads "$name" "$charset" && continue
  rm -rf "${locales:?}/$name"
  localedef -i "${name%%.*}" -f "$charset" "$locales/$name" >/dev/null 2>&1 || true
  locale_loads "$name" "$charset" || {
    echo "could not make the locale $name with localedef (its sources come from Debian's locales package)" >&2
    exit 1
  }
done

# The executable under wine as one command, for test code that starts it
# with an environment of its own.
launcher=$win_build/vantor-ng-wine
{
  echo '#!/bin/sh'
  echo "export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d'"
  # wine needs a UTF-8 locale for non-ASCII file names; a caller's own
  # LC_ALL or LANG (a test of the locale choice) is kept.
  echo '[ -n "${LC_ALL:-}${LANG:-}" ] || export LC_ALL=C.UTF-8'
  echo "export LOCPATH='$locales'"
  echo "exec setarch -R wine '$exe' \"\$@\""
} >"$launcher"
chmod +x "$launcher"

# Unit tests and the end-to-end cases of the build. These unit tests
# check POSIX forms (modes 0600/0700, "/" paths, HOME) and do not apply to
# Windows, whose own forms the platform tests check.
posix_only='DiskPersistor.RealDiskModes|ConfigHelpers\.|Repository.RealDiskCreatesPrivateFiles'
status=0
ctest --preset windows-release -E "^($posix_only)" --timeout 150 || status=$?
if ! same_server "the unit tests" && [ $status -ne 0 ]; then
  echo "the unit tests that failed run once more" >&2
  status=0
  ctest --preset windows-release --rerun-failed --timeout 150 || status=$?
  same_server "the unit tests run once more" || status=1
fi
[ $status -eq 0 ] || exit $status

# The console writer once more on a real console: wine gives a program one
# only on a terminal.
script -qec "env VT_REQUIRE_CONSOLE=1 setarch -R wine '$win_build/src/platform/platform_test.exe' \
  --gtest_filter='WindowsConsole.*'" /dev/null </dev/null >"$win_build/console-test.log" 2>&1 ||
  { cat "$win_build/console-test.log" >&2; echo "console test failed" >&2; exit 1; }
echo "console test on a terminal: passed"

# The resource commands against the Linux simulator on loopback, run by
# the same test code as for the Linux executable.
linux_build=${VT_LINUX_BUILD:-$root/build/debug}
sim=$linux_build/sim/vantor-sim
[ -x "$sim" ] || { echo "no Linux simulator at $sim (build the debug preset first)" >&2; exit 1; }
python3 tests/e2e/commands_e2e.py --exe "$launcher" --sim "$sim"
python3 tests/e2e/commands2_e2e.py --exe "$launcher" --sim "$sim"
python3 tests/e2e/locale_e2e.py --exe "$launcher" --sim "$sim"
python3 tests/e2e/streams_e2e.py --exe "$launcher" --sim "$sim" --windows
# The stored login's refresh under many runs at once, kills, silent servers
# and other writers; the cases that need strace, POSIX modes or a mount
# namespace skip under wine.
python3 tests/e2e/login_e2e.py --exe "$launcher" --sim "$sim" --windows
same_server "the end-to-end cases" || exit 1

# The metadata answer is the Linux build's, byte for byte.
linux_exe=$linux_build/src/main/vantor-ng
[ -x "$linux_exe" ] || { echo "no Linux executable at $linux_exe" >&2; exit 1; }
want=$(mktemp)
got=$(mktemp)
"$linux_exe" SendMetadata >"$want"
"$launcher" SendMetadata >"$got"
if cmp -s "$want" "$got"; then
  echo "vantor-ng.exe SendMetadata: the Linux build's bytes exactly"
  rm -f "$want" "$got"
else
  echo "vantor-ng.exe SendMetadata differs from the Linux build's answer:" >&2
  cmp "$want" "$got" >&2 || true
  rm -f "$want" "$got"
  exit 1
fi
