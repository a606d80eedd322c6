#!/usr/bin/env bash
# The browser build's tests: the mixing loops under Node.js (ctest in build-web), then the
# page in headless Chromium, held to the native programs (tests/web/page_test.py). Installs
# what it needs with apt-get. QUERN_JOBS sets the parallel build jobs (default 2).
#   scripts/web_test.sh [page_test.py options, e.g. --only screens]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QUERN_JOBS:-2}"
scripts/web.sh --build-only
# The native programs the page is compared with, and the release files they read.
cmake --build build -j"$jobs" --target intro storyview scroller doorstory cp_quern_module \
  doorstory_picture intro_module
ctest --test-dir build-web --output-on-failure -j"$jobs"
# Debian's python3, which has selenium and PIL, even where another python comes first.
/usr/bin/python3 tests/web/page_test.py build build-web/site "$@"
