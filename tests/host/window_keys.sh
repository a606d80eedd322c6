#!/bin/sh
# Runs a program in an SDL window on the current X display with DIR as its current directory
# and presses the window's own keys: Ctrl+F5 (a screenshot), then Alt+Pause twice (held, and
# going on), each time waiting for the title that answers and adding it to DIR/titles; then
# ends the program with SIGTERM. Every wait ends within a minute of wall time in all.
#   window_keys.sh PROGRAM DIR [OPTION]...  -> DIR/titles, DIR/code, DIR/stdout, DIR/stderr
set -u
program=$1
dir=$2
shift 2
name=$(basename "$program")
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
deadline=$(($(date +%s) + 60))
late() { [ "$(date +%s)" -ge "$deadline" ]; }
cd "$dir" || exit 1
"$program" --display=window --audio=none "$@" >stdout 2>stderr &
pid=$!
window() { xdotool search --onlyvisible --name "^$name" 2>/dev/null | head -n 1; }
until [ -n "$(window)" ]; do
  if late || ! kill -0 $pid 2>/dev/null; then
    echo "no window appeared" >&2
    kill -KILL $pid 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
id=$(window)
answered() {
  until xdotool getwindowname "$id" 2>/dev/null | grep -q -- "$1"; do
    if late; then
      echo "the title never said \"$1\"" >&2
      return 1
    fi
    sleep 0.05
  done
  xdotool getwindowname "$id" >>titles
}
xdotool windowfocus --sync "$id" 2>/dev/null
# The keys hint names "Ctrl+F5 screenshot" too: the answer is the title that starts with it.
xdotool key ctrl+F5 && answered "^$name: screenshot " &&
  xdotool key alt+Pause && answered paused &&
  xdotool key alt+Pause && answered "Alt+Pause pause$"
kill -TERM $pid
wait $pid
echo $? >code
