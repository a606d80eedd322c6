#!/usr/bin/env bash
# Builds the page (the four programs as WebAssembly, in build-web/site) and serves it on this
# machine with Python's http.server, printing the address. The folder is all a static web
# server needs: copy build-web/site anywhere and serve it as it is.
#   scripts/web.sh               build, then serve on 127.0.0.1:8000
#   scripts/web.sh --port N      serve on another port
#   scripts/web.sh --build-only  build, do not serve
# QUERN_JOBS sets the build's parallel jobs (default 2). The build downloads nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
port=8000
serve=1
while (($#)); do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --build-only) serve=0; shift ;;
    *) echo "usage: scripts/web.sh [--port N] [--build-only]" >&2; exit 2 ;;
  esac
done
jobs="${QUERN_JOBS:-2}"
scripts/deps.sh --web
# emcc's JavaScript tools need Debian's node modules (acorn), also when another Node.js comes
# first on the PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# The content tools (art, module, font) run on this machine: a native tree builds them.
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build -j"$jobs" --target quern_host_tools
[ -f build-web/CMakeCache.txt ] ||
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DQUERN_HOST_TOOLS_DIR="$PWD/build" \
    >/dev/null
cmake --build build-web -j"$jobs"
echo "the page: $PWD/build-web/site"
((serve)) || exit 0
echo "serving http://127.0.0.1:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
