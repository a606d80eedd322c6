#!/bin/sh
# Paints the art again into a scratch folder and compares it with the .ans files kept in the
# tree, so a change to a painter that is not followed by its output (or a painter that stops
# being reproducible) is caught.
#   check_art.sh PYTHON CELLIFY SOURCE_DIR
set -eu
python=$1
cellify=$2
content=$3/content
if ! "$python" -c "import PIL" 2>/dev/null; then
  echo "no PIL for $python: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" "$content/intro/make_art.py" "$cellify" "$work"
"$python" "$content/scroller/make_picture.py" "$cellify" "$work/picture.ans"
"$python" "$content/doorstory/make_caller_view.py" "$cellify" "$work/caller.ans"
status=0
for f in title backdrop window_a window_b window_c closing; do
  cmp -s "$work/$f.ans" "$content/intro/$f.ans" || { echo "intro/$f.ans differs from its painter"; status=1; }
done
cmp -s "$work/picture.ans" "$content/scroller/picture.ans" ||
  { echo "scroller/picture.ans differs from its painter"; status=1; }
cmp -s "$work/caller.ans" "$content/doorstory/caller.ans" ||
  { echo "doorstory/caller.ans differs from its painter"; status=1; }
exit $status
