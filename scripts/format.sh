#!/usr/bin/env bash
# Formats the hand-written C++ with the style of .clang-format.
#
#   scripts/format.sh           format in place
#   scripts/format.sh --check   list the files that are not formatted; exit 1 when there are any
#
# Generated code and test data are left alone: the generators own their output.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=fix
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then formatter=$candidate; break; fi
done
if [ -z "$formatter" ]; then
  echo "clang-format not found (Debian package clang-format)" >&2
  exit 2
fi

files=()
while IFS= read -r -d '' f; do
  files+=("$f")
done < <(git ls-files -z -- '*.cc' '*.h' ':!:*/testdata/*' ':!:*/expected/*' ':!:build/*')

if [ "${#files[@]}" -eq 0 ]; then exit 0; fi

if [ "$mode" = fix ]; then
  "$formatter" -i --style=file -- "${files[@]}"
  exit 0
fi

unformatted=0
for f in "${files[@]}"; do
  if ! "$formatter" --style=file --dry-run --Werror -- "$f" >/dev/null 2>&1; then
    echo "$f"
    unformatted=1
  fi
done
exit "$unformatted"
