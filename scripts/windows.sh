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
# /usr/src/googletest, utf8proc from Debian's source package of the same
# version as the Linux build's (so both builds measure text widths alike).
set -euo pipefail
# wine makes non-ASCII file names only under a UTF-8 locale, and a clean
# environment has none (C.UTF-8 is part of every Debian glibc).
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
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

# --- utf8proc from Debian's source package.
if [ ! -f "$prefix/lib/libutf8proc.a" ]; then
  version=$(dpkg-query -W -f='${Version}' libutf8proc-dev)
  src_list=/etc/apt/sources.list.d/vantor-ng-deb-src.sources
  if ! apt-get source --print-uris -qq "utf8proc=$version" >/dev/null 2>&1; then
    # Source packages from the same archive the machine installs binary
    # packages from: its own "deb" entries, copied as "deb-src".
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$src_list" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           { t = $0; sub(/.*Types:/, "", t); sub(/\n.*/, "", t) }
           (" " t " ") ~ / deb / { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done | $sudo tee "$src_list" >/dev/null
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' /etc/apt/sources.list | $sudo tee "${src_list%.sources}.list" >/dev/null
    fi
    $sudo apt-get update -qq
  fi
  rm -rf "$deps/utf8proc-src" && mkdir -p "$deps/utf8proc-src"
  (cd "$deps/utf8proc-src" && apt-get source -qq "utf8proc=$version" >/dev/null 2>&1)
  src=$(find "$deps/utf8proc-src" -maxdepth 2 -name utf8proc.c -printf '%h\n' | head -n1)
  [ -n "$src" ] || { echo "utf8proc source not found" >&2; exit 1; }
  "$triple-gcc-posix" -O2 -DUTF8PROC_STATIC -c "$src/utf8proc.c" -o "$deps/utf8proc.o"
  rm -f "$prefix/lib/libutf8proc.a"
  "$triple-gcc-ar-posix" rcs "$prefix/lib/libutf8proc.a" "$deps/utf8proc.o"
  cp "$src/utf8proc.h" "$prefix/include/utf8proc.h"
  cat >"$prefix/lib/pkgconfig/libutf8proc.pc" <<EOF
prefix=$prefix
Name: libutf8proc
Description: UTF-8 processing library (static, built for Windows)
Version: ${version%%-*}
Libs: -L\${prefix}/lib -lutf8proc
Cflags: -I\${prefix}/include -DUTF8PROC_STATIC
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
cmake --preset windows -DVT_WINDOWS_DEPS="$prefix" >/dev/null
cmake --build --preset windows -j 8
exe=$root/build/windows/src/main/vantor-ng.exe
echo "Windows executable: $exe"
[ $build_only -eq 1 ] && exit 0

# --- one wine prefix for this run, in the build directory.
export WINEPREFIX=$root/build/windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
rm -rf "$WINEPREFIX"
# wine leaves the directory of its server socket behind: wine-XXXXXX in the
# temporary directory, holding server-<device>-<inode> of the prefix.
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  local id d
  id=$(stat -c %D-%i "$WINEPREFIX" 2>/dev/null) || return 0
  id="server-${id%-*}-$(printf %x "${id#*-}")"
  for d in "${TMPDIR:-/tmp}"/wine-*/"$id" "${XDG_RUNTIME_DIR:-/nonexistent}"/wine-*/"$id"; do
    if [ -d "$d" ]; then rm -rf "$(dirname "$d")"; fi
  done
}
trap cleanup EXIT
wine wineboot --init >/dev/null 2>&1
# Keep the server up between the many short test processes.
wineserver -p >/dev/null 2>&1 || true

# The executable under wine as one command, for test code that starts it
# with an environment of its own.
launcher=$root/build/windows/vantor-ng-wine
{
  echo '#!/bin/sh'
  echo "export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d'"
  # A UTF-8 locale for wine's file names; a caller's own LC_ALL (a test of
  # the locale choice) is kept.
  echo 'export LC_ALL="${LC_ALL:-C.UTF-8}"'
  echo "exec wine '$exe' \"\$@\""
} >"$launcher"
chmod +x "$launcher"

# Unit tests and the end-to-end cases of the build. These unit tests
# check POSIX forms (modes 0600/0700, "/" paths, HOME) and do not apply to
# Windows, whose own forms the platform tests check.
posix_only='DiskPersistor.RealDiskModes|ConfigHelpers\.|Repository.RealDiskCreatesPrivateFiles'
ctest --preset windows -E "^($posix_only)"

# The console writer once more on a real console: wine gives a program one
# only on a terminal.
script -qec "env VT_REQUIRE_CONSOLE=1 wine '$root/build/windows/src/platform/platform_test.exe' \
  --gtest_filter='WindowsConsole.*'" /dev/null </dev/null >"$root/build/windows/console-test.log" 2>&1 ||
  { cat "$root/build/windows/console-test.log" >&2; echo "console test failed" >&2; exit 1; }
echo "console test on a terminal: passed"

# The resource commands against the Linux simulator on loopback, run by
# the same test code as for the Linux executable.
linux_build=${VT_LINUX_BUILD:-$root/build/debug}
sim=$linux_build/sim/vantor-sim
[ -x "$sim" ] || { echo "no Linux simulator at $sim (build the debug preset first)" >&2; exit 1; }
python3 tests/e2e/commands_e2e.py --exe "$launcher" --sim "$sim"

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
