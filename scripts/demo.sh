#!/usr/bin/env bash
# Installs what is missing, builds the release preset and shows the plug-in at work.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vantor-ng
echo "== vantor-ng SendMetadata"
build/release/src/main/vantor-ng SendMetadata
echo
