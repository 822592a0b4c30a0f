#!/usr/bin/env bash
# The shell way to list every instance: curl fetches each page, following
# next.href, and one jq run merges the pages into one JSON array on
# standard output. The baseline of bench/instances_json.sh.
#
#     curl_pages.sh FIRST_URL VERSION HEADER_FILE SCRATCH_DIR [CA_FILE]
#
# With CA_FILE, curl trusts that certificate (a TLS simulator's).
#
# next.href is found with the shell's own pattern matching, so that the
# only programs started are curl (once per page) and jq (once).
set -euo pipefail
export LC_ALL=C.UTF-8
url="$1" version="$2" headers="$3" dir="$4"
trust=()
[ -n "${5:-}" ] && trust=(--cacert "$5")
rm -f "$dir"/page-*.json
next_pattern='"next":\{"href":"([^"]+)"'
n=0
while [ -n "$url" ]; do
  n=$((n + 1))
  printf -v page '%s/page-%04d.json' "$dir" "$n"
  curl -sSf --noproxy 127.0.0.1 "${trust[@]}" -H "@$headers" -o "$page" "$url"
  # The API puts "next" before the items: the page's head holds it, and
  # only a page without it (the last) is searched whole.
  body=""
  IFS= read -r -N 4096 body <"$page" || true
  if ! [[ $body =~ $next_pattern ]]; then
    IFS= read -r -d '' body <"$page" || true
  fi
  url=""
  if [[ $body =~ $next_pattern ]]; then
    url="${BASH_REMATCH[1]}&version=$version"
  fi
done
exec jq -s '[.[].instances[]]' "$dir"/page-*.json
