#!/usr/bin/env bash
# doorstory as a door on 127.0.0.1, with a fresh drop folder, for a telnet caller:
#   scripts/door_demo.sh [PORT] [OPTION...]   (default 2323; then: telnet 127.0.0.1 PORT)
# Builds what it needs (scripts/run.sh), writes the host's EXITINFO.BBS with the drop-file tool
# into a new folder, and waits for one caller; the call's drop file and log stay in the folder.
# The sysop's screen is not shown unless an OPTION asks for it (--display=window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=2323
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  port=$1
  shift
fi
case $port in
  *[!0-9]* | '') echo "door_demo.sh: PORT must be a number, not '$port'" >&2; exit 2 ;;
esac

folder=$(mktemp -d "${TMPDIR:-/tmp}/quern-door-demo.XXXXXX")
mkdir "$folder/DROP"
"$root/scripts/run.sh" dropfile write EXITINFO.BBS "$folder/DROP/EXITINFO.BBS" \
  "name=Demo Caller" "location=Harrow Beck" minutes=30 security=10 terminal=ansi baud=38400
"$root/scripts/run.sh" doorstory --help >/dev/null  # built before the caller is told to call
echo "door_demo.sh: drop folder $folder/DROP"
echo "door_demo.sh: (EXITINFO.BBS for an ANSI caller with 30 minutes, made by dropfile)"
echo "door_demo.sh: call it from another terminal with:  telnet 127.0.0.1 $port"
echo "door_demo.sh: the story runs about 94 s; hanging up (Ctrl+] then quit) ends it early"
status=0
"$root/scripts/run.sh" doorstory --fossil=listen:127.0.0.1:"$port" --display=none "$@" \
  --dir="$folder" -- /D DROP /P1 || status=$?
echo "door_demo.sh: the door ended (exit code $status); the drop file it wrote back (and its"
echo "door_demo.sh: log, when it wrote one) are in $folder/DROP"
exit "$status"
