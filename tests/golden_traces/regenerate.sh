#!/usr/bin/env bash
# Rewrites the traced golden runs from the tool built in BUILD (default: build). Review every diff
# before committing it: these files hold every traced line of a run, at each trace level.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="$(cd "$here/../.." && pwd)/${1:-build}/vexa_gl"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/../golden/weight.def" "$work/"
while read -r name level args; do
  if [[ "$args" == -exp* ]]; then
    (cd "$work" && "$tool" -d "$level" -exp "${args#-exp }" -name "$name" < /dev/null > "$name.out" || true)
  else
    # shellcheck disable=SC2086
    (cd "$work" && "$tool" -d "$level" $args -name "$name" < /dev/null > "$name.out" || true)
  fi
  # Object identities differ from run to run; the tests compare them masked.
  sed -E 's/[0-9a-f]{9,}/ID/g' "$work/$name.out" > "$here/$name.out"
done < "$here/cases.txt"
