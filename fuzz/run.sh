#!/usr/bin/env bash
# Builds one fuzz target and runs it on every core for a while:
#   fuzz/run.sh TARGET SECONDS        (TARGET: formula, command_line, weight_file, ...)
# Environment: FUZZ_JOBS (parallel jobs, default: every core), FUZZ_BUILD (build folder, default build-fuzz),
# VEXA_WERROR=ON (every compiler warning an error).
# The corpus grows in $FUZZ_BUILD/corpus/TARGET, starting from the seeds in fuzz/corpus/TARGET and the
# kept findings in fuzz/regressions/TARGET;
# findings land in $FUZZ_BUILD/findings/TARGET, each with a minimised copy (min-*).
# Prints executions, coverage and every finding; the status is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ $# -ne 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
if [ ! -f "fuzz/fuzz_${target}.cc" ]; then
  echo "fuzz/run.sh: no target \"${target}\" (no fuzz/fuzz_${target}.cc)" >&2
  exit 2
fi
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

cmake -S . -B "$build" -DVEXA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXA_WERROR="${VEXA_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target "fuzz_${target}" -j 4 >/dev/null
binary="$root/$build/fuzz/fuzz_${target}"

corpus="$root/$build/corpus/$target"
findings="$root/$build/findings/$target"
mkdir -p "$corpus" "$findings"
seeds=()
[ -d "fuzz/corpus/$target" ] && seeds+=("$root/fuzz/corpus/$target")
[ -d "fuzz/regressions/$target" ] && seeds+=("$root/fuzz/regressions/$target")
options=()
if [ -f "fuzz/$target.options" ]; then
  while read -r option; do
    [ -n "$option" ] && [ "${option:0:1}" != "#" ] && options+=("$option")
  done <"fuzz/$target.options"
fi
[ -f "fuzz/$target.dict" ] && options+=("-dict=$root/fuzz/$target.dict")

before=$(ls "$findings" | grep -v '^min-' | sort || true)
log="$root/$build/fuzz_${target}.log"
echo "fuzz/run.sh: running fuzz_${target} for ${seconds} s with ${jobs} jobs (log: $log)"
set +e
"$binary" -fork="$jobs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1 \
  -artifact_prefix="$findings/" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
status=$?
set -e

# The fork mode's status lines: "#EXECS: cov: C ft: F corp: N exec/s: R oom/timeout/crash: a/b/c time: T ...".
last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
if [ -z "$last" ]; then
  echo "fuzz/run.sh: fuzz_${target} printed no status line (status $status); the end of its log:"
  tail -20 "$log"
  exit 1
fi
execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")
echo "fuzz_${target}: executions $execs, coverage $cov edges, $ft features, corpus $(ls "$corpus" | wc -l) inputs"

# Every finding (slow inputs are noted by libFuzzer but are no failure), old ones included.
found=0
for file in "$findings"/*; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  case "$name" in min-*|slow-unit-*) continue ;; esac
  found=$((found + 1))
  new=""
  grep -qxF "$name" <<<"$before" || new=" (new)"
  echo "--- finding $name$new: $(head -c 200 "$file" | od -An -c | tr -s ' ' | head -3 | tr '\n' ' ')"
  "$binary" "$file" 2>&1 | grep -E 'ERROR:|SUMMARY:|runtime error|malformed|#[0-4] ' | head -8 || true
  if [ ! -f "$findings/min-$name" ]; then
    "$binary" -minimize_crash=1 -runs=5000 -timeout=10 -exact_artifact_path="$findings/min-$name" "$file" \
      >/dev/null 2>&1 || true
  fi
  if [ -f "$findings/min-$name" ]; then
    echo "    minimised ($(wc -c <"$findings/min-$name") bytes): $findings/min-$name"
  fi
done
echo "fuzz_${target}: $found finding(s)"
[ "$found" -eq 0 ]
