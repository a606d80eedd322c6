#!/bin/sh
# Runs a program with the terminal front-end inside a detached tmux of a given size, captures
# the pane once it shows something, optionally sends keys and captures again, then ends the
# program with Ctrl+C (SIGINT) and records its exit code.
#   terminal_session.sh PROGRAM DIR COLUMNS ROWS [KEY]...  -> DIR/pane1.txt, DIR/pane2.txt, DIR/code
set -u
program=$1
dir=$2
cols=$3
rows=$4
shift 4
server="quern-test-$$"
tm() { tmux -L "$server" "$@"; }
TERM=xterm-256color tm new-session -d -x "$cols" -y "$rows" \
  "'$program' --display=terminal --audio=none --dump-cells='$dir/cells.bin'; echo \$? > '$dir/code'; sleep 60"
shown() { [ -n "$(tm capture-pane -p | tr -d ' \n')" ]; }
i=0
until shown; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then
    echo "the terminal never showed anything" >&2
    tm kill-server
    exit 1
  fi
  sleep 0.1
done
sleep 0.5
tm capture-pane -p >"$dir/pane1.txt"
if [ $# -gt 0 ]; then
  tm send-keys "$@"
  sleep 0.5
fi
tm capture-pane -p >"$dir/pane2.txt"
tm send-keys C-c
i=0
until [ -s "$dir/code" ]; do
  i=$((i + 1))
  [ $i -gt 100 ] && break
  sleep 0.1
done
sleep 0.2
tm capture-pane -p >"$dir/pane3.txt"
tm kill-server
