#!/usr/bin/env bash
# Rewrites the golden files from the tool built in BUILD (default: build). Review every diff
# before committing it: the goldens are the reference the end-to-end tests hold the tool to.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="$(cd "$here/../.." && pwd)/${1:-build}/vexa_gl"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/weight.def" "$work/"
while read -r name args; do
  # The formula of an -exp case is the rest of the line, as one word.
  if [[ "$args" == -exp* ]]; then
    (cd "$work" && "$tool" -exp "${args#-exp }" -name "$name" > "$name.out" || true)
  else
    # shellcheck disable=SC2086
    (cd "$work" && "$tool" $args -name "$name" > "$name.out" || true)
  fi
  # Object identities differ from run to run; the tests compare them masked.
  sed -E 's/\[[0-9a-f]{6,}\]/[ADDR]/g' "$work/$name.out" > "$here/$name.out"
  for ext in fig gph stg; do cp "$work/$name.$ext" "$here/$name.$ext"; done
done < "$here/cases.txt"
