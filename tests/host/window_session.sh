#!/bin/sh
# Runs a program in an SDL window on the current X display and does one thing with it:
#   window_session.sh PROGRAM DIR key [OPTION]...       waits for the title to say the program
#       has ended, checks the window stays, presses a real key (XTEST) and waits for the exit
#   window_session.sh PROGRAM DIR geometry [OPTION]...  records the window's size, then SIGTERM
#   window_session.sh PROGRAM DIR wait [OPTION]...      only waits for the program to exit
#   window_session.sh PROGRAM DIR escape [OPTION]...    presses a real Esc while the program
#       runs (again each second: one that comes before the program's first key wait is
#       flushed with the keys typed ahead), and waits for the exit
# Leaves DIR/title, DIR/geometry ("WxH"), DIR/stayed, DIR/code, DIR/stdout and DIR/stderr.
set -u
# Limits in steps of 50 ms, generous: a sanitizer build among many parallel tests starts slowly.
limit=600
program=$1
dir=$2
action=$3
shift 3
name=$(basename "$program")
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
"$program" --display=window --audio=none "$@" >"$dir/stdout" 2>"$dir/stderr" &
pid=$!
window() { xdotool search --onlyvisible --name "^$name" 2>/dev/null | head -n 1; }
finish() {
  i=0
  while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt $limit ]; then
      kill -KILL $pid
      break
    fi
    sleep 0.05
  done
  wait $pid
  echo $? >"$dir/code"
  exit 0
}
[ "$action" = wait ] && finish
i=0
until [ -n "$(window)" ]; do
  i=$((i + 1))
  if [ $i -gt $limit ] || ! kill -0 $pid 2>/dev/null; then
    echo "no window appeared" >&2
    kill -KILL $pid 2>/dev/null
    finish
  fi
  sleep 0.05
done
id=$(window)
if [ "$action" = escape ]; then
  sleep 0.5  # the program is at its key wait, the window's frames going on
  presses=0
  while kill -0 $pid 2>/dev/null && [ $presses -lt 20 ]; do
    xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool key Escape
    presses=$((presses + 1))
    sleep 1
  done
  finish
fi
if [ "$action" = geometry ]; then
  sleep 0.3
  xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }' \
    >"$dir/geometry"
  kill -TERM $pid
  finish
fi
i=0
until xdotool getwindowname "$id" 2>/dev/null | grep -q ended; do
  i=$((i + 1))
  if [ $i -gt $limit ]; then
    echo "the title never said the program ended" >&2
    kill -KILL $pid
    finish
  fi
  sleep 0.05
done
xdotool getwindowname "$id" >"$dir/title"
sleep 0.5
kill -0 $pid 2>/dev/null && echo yes >"$dir/stayed"
xdotool windowfocus --sync "$id" 2>/dev/null
xdotool key space
finish
