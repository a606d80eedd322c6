#!/bin/sh
# Runs a program in an SDL window on the current X display, screenshots the window once it
# shows something, then closes the program with SIGTERM so that it dumps its screen at exit.
#   window_screenshot.sh PROGRAM DIR [OPTION]...   -> DIR/shot.png, DIR/dump.png, DIR/code
set -u
program=$1
dir=$2
shift 2
name=$(basename "$program")
# In sanitizer builds: the X and D-Bus client libraries keep allocations to the end by
# design; leaks of our own code are the in-process tests' business.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
"$program" --display=window --aspect=square --scale=1 --audio=none \
  --dump-screen="$dir/dump.png" "$@" >"$dir/stdout" 2>"$dir/stderr" &
pid=$!
# By id: import given a name it cannot find would wait for a click instead. The title starts
# with the program's name and goes on with its keys.
window_id() { xdotool search --onlyvisible --name "^$name" 2>/dev/null | head -n 1; }
drawn() {
  id=$(window_id)
  [ -n "$id" ] && import -window "$id" "$dir/shot.png" 2>/dev/null &&
    [ "$(convert "$dir/shot.png" -format '%[fx:maxima]' info:)" != 0 ]
}
i=0
until drawn; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then
    echo "the window never showed anything" >&2
    kill -KILL $pid
    exit 1
  fi
  sleep 0.1
done
sleep 0.5  # let the program settle at its first key wait
import -window "$(window_id)" "$dir/shot.png"
kill -TERM $pid
wait $pid
echo $? >"$dir/code"
