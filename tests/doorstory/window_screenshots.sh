#!/bin/sh
# Screenshots of doorstory's window on the current X display at three moments of a real-clock
# run: the first page mid-sweep, the picture, the second page near its end, the credits page.
#   window_screenshots.sh RELEASE_FOLDER OUT_DIR   -> OUT_DIR/{sweep,picture,page2,credits}.png
# e.g. xvfb-run -a -s "-screen 0 1024x768x24" tests/doorstory/window_screenshots.sh \
#        build/doorstory/release/packed /tmp/shots
set -eu
release=$1
out=$2
mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
"$release/doorstory" --display=window --aspect=square --scale=1 --dir="$release" \
  >"$out/stdout" 2>"$out/stderr" &
pid=$!
start=$(date +%s.%N)
window_id() { xwininfo -name doorstory 2>/dev/null | awk '/Window id:/ { print $4 }'; }
shot_at() {  # seconds since the start, file name
  while [ "$(echo "$(date +%s.%N) - $start < $1" | bc)" = 1 ]; do sleep 0.05; done
  import -window "$(window_id)" "$out/$2"
}
shot_at 2.2 sweep.png
shot_at 25 picture.png
shot_at 78 page2.png
shot_at 92 credits.png
kill -TERM $pid
wait $pid || true
