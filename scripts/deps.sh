#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any of them is missing. Safe to run repeatedly.
set -euo pipefail
# dpkg-query, apt and the messages below must not depend on the caller's
# locale; C.UTF-8 is part of every Debian glibc.
export LC_ALL=C.UTF-8
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config python3
  libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev libutf8proc-dev
  libcpp-httplib-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  openssl curl jq ca-certificates
)
# Further sets, named as arguments ("deps.sh test windows"):
#   test     what the tests need beyond the build: strace (the login tests
#            kill the plug-in at chosen system calls), clang-19 and its
#            runtime (the fuzz targets, the ThreadSanitizer build),
#            clang-format (the formatting check)
#   windows  the cross build for 64-bit Windows and wine to run its tests
#            (googletest: the sources GoogleTest is built from; locales:
#            localedef's sources for the locales wine's tests run in)
#   bench    the instruction counter and the peak-memory timer of bench/
for set in "$@"; do
  case "$set" in
    test) packages+=(strace clang-19 libclang-rt-19-dev clang-format) ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
                        wine wine64 googletest locales) ;;
    bench) packages+=(valgrind time) ;;
    *) echo "deps.sh: unknown package set: $set (test, windows, bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps.sh: missing Debian packages: ${missing[*]}" >&2
    echo "deps.sh: there is no sudo here; install them as root, then run this again:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
# apt's and dpkg's progress goes to a log that is shown only when they fail.
mkdir -p "$root/build"
log="$root/build/deps.log"
echo "Installing Debian packages: ${missing[*]} (log: build/deps.log)"
# sudo resets the environment: the variable goes through env.
if ! { "${sudo[@]}" apt-get update &&
       "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
         "${missing[@]}"; } >"$log" 2>&1 </dev/null; then
  cat "$log" >&2
  echo "deps.sh: installing ${missing[*]} failed (log: $log)" >&2
  exit 1
fi
echo "Installed: ${missing[*]}"
