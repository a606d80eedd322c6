#!/usr/bin/env bash
# Builds quern and runs a program (default: the intro) with the given options, e.g.
#   scripts/run.sh                      the intro, in a window with sound
#   scripts/run.sh scroller --display=terminal
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQUERN_TESTS=OFF -DQUERN_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
program=intro
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  program=$1
  shift
fi
# The intro loads cp-quern.s3m from its DOS current directory; the build puts it beside the
# program, so that is the default here unless --dir says otherwise.
if [ "$program" = intro ] && ! printf '%s\n' "$@" | grep -q '^--dir'; then
  set -- --dir=build-release/intro "$@"
fi
# doorstory runs as its one-file release form, the picture packed inside it.
if [ "$program" = doorstory ]; then
  exec build-release/doorstory/release/packed/doorstory "$@"
fi
exec "build-release/$program/$program" "$@"
