#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any of them is missing. Safe to run repeatedly.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev libutf8proc-dev
  libcpp-httplib-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  openssl curl jq ca-certificates
)
# "deps.sh windows": also the cross build for 64-bit Windows and wine to
# run its tests (googletest: the sources GoogleTest is built from;
# dpkg-dev: to unpack Debian's utf8proc source package).
if [ "${1:-}" = "windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
             wine wine64 googletest dpkg-dev)
fi
# "deps.sh bench": also the instruction counter and the peak-memory timer
# of bench/run.sh.
if [ "${1:-}" = "bench" ]; then
  packages+=(valgrind time)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
