#!/usr/bin/env bash
# Builds the Release configuration that scripts/run.sh builds (the programs and their tools,
# optimised) with warnings as errors: the optimiser's deeper analysis must find nothing
# either. Uses build-warnings/ so it leaves the other build trees alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${QUERN_JOBS:-$(nproc)}
cmake -S . -B build-warnings -DCMAKE_BUILD_TYPE=Release -DQUERN_TESTS=OFF -DQUERN_BENCH=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
status=0
cmake --build build-warnings -j"$jobs" >build-warnings/build.log 2>&1 || status=$?
grep -v '^\[' build-warnings/build.log || true
if [ "$status" -ne 0 ] || grep -q 'warning:' build-warnings/build.log; then
  echo "check_warnings: the Release build is not free of warnings (build-warnings/build.log)" >&2
  exit 1
fi
echo "check_warnings: Release build without warnings"
