#!/usr/bin/env bash
# Installs what is missing, builds the tool, and then either runs it on the shipped example
# (./setup.sh run) or runs every test (./setup.sh test). Debian and Ubuntu packages come through
# apt-get as root or with sudo; otherwise the script names the packages and stops.
set -euo pipefail
cd "$(dirname "$0")"

what=${1:-}
case "$what" in
  run | test) ;;
  *)
    echo "usage: ./setup.sh run | test" >&2
    echo "  run   install what is missing, build, and run the tool on the 8-point Cooley-Tukey example" >&2
    echo "  test  install what is missing, build, and run all tests" >&2
    exit 2
    ;;
esac
jobs=${JOBS:-4}

need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/metis.h ] || need+=(libmetis-dev)  # partitioning (-parts)
[ -f /usr/include/scotch/scotch.h ] || [ -f /usr/include/scotch.h ] || need+=(libscotch-dev)  # mapping (-top)
if [ "$what" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v fig2dev >/dev/null || need+=(fig2dev)  # the tests render every drawing they make
  command -v gpmetis >/dev/null && command -v graphchk >/dev/null || need+=(metis)  # the tests check -metis5 files
  command -v scotch_gmap >/dev/null && command -v amk_grf >/dev/null || need+=(scotch)  # the partition benchmark's gmap
fi

if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null; then
    sudo=(sudo)
  else
    echo "setup.sh: missing packages: ${need[*]}" >&2
    echo "setup.sh: install them as root (apt-get install ${need[*]}) or run this script with sudo available" >&2
    exit 1
  fi
  if ! command -v apt-get >/dev/null; then
    echo "setup.sh: missing packages: ${need[*]}; this system has no apt-get, install them by hand" >&2
    exit 1
  fi
  echo "setup.sh: installing ${need[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# VEXA_WERROR=ON (as CI sets it) makes every compiler warning an error.
cmake -S . -B build -DVEXA_WERROR="${VEXA_WERROR:-OFF}"
cmake --build build -j "$jobs"
if [ "$what" = run ]; then
  ./build/vexa_gl -type CT -size 8 -name ct8
else
  ctest --test-dir build --output-on-failure -j "$jobs"
fi
