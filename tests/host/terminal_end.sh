#!/bin/sh
# Runs a program that ends by itself with the terminal front-end in a detached tmux, waits
# until the terminal says it has ended, checks it is still waiting, presses a key and
# records the exit code.
#   terminal_end.sh PROGRAM DIR [OPTION]...  -> DIR/pane.txt, DIR/stayed, DIR/code
set -u
program=$1
dir=$2
shift 2
server="quern-end-$$"
tm() { tmux -L "$server" "$@"; }
TERM=xterm-256color tm new-session -d -x 100 -y 30 \
  "'$program' --display=terminal --audio=none $*; echo \$? > '$dir/code'; sleep 60"
i=0
until tm capture-pane -p | grep -q "ended, a key or a click leaves"; do
  i=$((i + 1))
  if [ $i -gt 200 ]; then
    echo "the terminal never said the program ended" >&2
    tm capture-pane -p >"$dir/pane.txt"
    tm kill-server
    exit 1
  fi
  sleep 0.05
done
tm capture-pane -p >"$dir/pane.txt"
sleep 0.5
[ -s "$dir/code" ] || echo yes >"$dir/stayed"
tm send-keys x
i=0
until [ -s "$dir/code" ]; do
  i=$((i + 1))
  [ $i -gt 100 ] && break
  sleep 0.05
done
tm kill-server
