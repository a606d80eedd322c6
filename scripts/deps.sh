#!/usr/bin/env bash
# Installs the Debian 12 packages quern needs to build, run and test. Safe to run again.
#   scripts/deps.sh        the native build and its tests
#   scripts/deps.sh --web  also the browser build (emscripten) and its tests (Chromium)
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev zlib1g-dev
  xvfb xauth x11-apps x11-utils imagemagick tmux
  sox xmp openmpt123
  kbd console-data
  python3 python3-pil
  libtelnet-dev telnet libvterm-dev
  fonts-pc libfreetype-dev libchafa-dev
  clang libclang-rt-14-dev xdotool
)
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten nodejs chromium chromium-driver python3-selenium)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
