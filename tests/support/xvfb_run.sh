#!/bin/sh
# Runs a command inside an X server of its own. Xvfb picks a free display itself and names it
# once it accepts connections (-displayfd), so tests started side by side never race for one
# display number, as xvfb-run -a's search of lock files can (one then finds no display).
#   xvfb_run.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT]...
set -u
screen=$1
shift
named=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$named" 2>/dev/null &
server=$!
i=0
until grep -q '^[0-9][0-9]*$' "$named" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 200 ] || ! kill -0 $server 2>/dev/null; then
    echo "xvfb_run.sh: Xvfb did not start" >&2
    kill $server 2>/dev/null
    rm -f "$named"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(cat "$named")
export DISPLAY
rm -f "$named"
"$@"
status=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
exit $status
