#!/bin/sh
# Screenshots of the art in the window front-end, compared with the pictures of the art_png
# target: the scroller's first screen, after Page Down its second and after End its last; the
# intro's title during its hold, its first scene (the backdrop with windows B and A) during
# its hold, its second (window C, the greets, in B's place) and its closing screen, which
# stays in the window once the program has ended. Run it on an X display, e.g.
#   xvfb-run -a -s '-screen 0 1024x768x24' content/tools/art_screenshots.sh build
# Shots and the expected pictures go to BUILD/art/shots; each line says what matched.
set -u
build=$(cd "$1" && pwd)
art=$build/art
out=$art/shots
if [ ! -f "$art/intro_closing.png" ] || [ ! -f "$art/scroller_picture.png" ]; then
  echo "no pictures in $art: build the art_png target first" >&2
  exit 2
fi
mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
status=0

# The title starts with the program's name and goes on with what the program shows.
window_id() { xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1; }

# shoot NAME PROGRAM DIR WAIT_FIRST COUNT STEP [OPTION]...: starts the program in a window and
# takes COUNT shots STEP seconds apart, the first WAIT_FIRST seconds after the window appears.
shoot() {
  name=$1 program=$2 dir=$3 first=$4 count=$5 step=$6
  shift 6
  "$program" --display=window --aspect=square --scale=1 --audio=none --dir="$dir" "$@" \
    >"$out/$name.stdout" 2>&1 &
  pid=$!
  title=$(basename "$program")
  i=0
  until [ -n "$(window_id "$title")" ] || [ $i -gt 100 ]; do
    i=$((i + 1))
    sleep 0.1
  done
  sleep "$first"
  id=$(window_id "$title")
  k=0
  # Without a window, import would wait for a click on one.
  [ -n "$id" ] || { echo "$name: the window never appeared" >&2; k=$count; }
  while [ $k -lt "$count" ]; do
    import -window "$id" "$out/$name-$k.png" 2>/dev/null
    k=$((k + 1))
    sleep "$step"
  done
  kill -TERM $pid 2>/dev/null
  wait $pid 2>/dev/null
}

# matches NAME EXPECTED [CELL]: whether one of the shots NAME-*.png equals EXPECTED pixel for
# pixel, but for the text cell CELL ("column,row" from 0) when one is given.
matches() {
  for shot in "$out/$1"-*.png; do
    [ -f "$shot" ] || continue
    a=$shot b=$2
    if [ $# -gt 2 ]; then
      x=$((${3%,*} * 9)) y=$((${3#*,} * 16))
      box="rectangle $x,$y $((x + 8)),$((y + 15))"
      convert "$shot" -fill black -draw "$box" "$out/masked-a.png"
      convert "$2" -fill black -draw "$box" "$out/masked-b.png"
      a=$out/masked-a.png b=$out/masked-b.png
    fi
    if compare -metric AE "$a" "$b" null: 2>/dev/null; then
      echo "$1: $(basename "$shot") equals $(basename "$2")"
      return 0
    fi
  done
  echo "$1: no shot equals $(basename "$2")"
  status=1
}

# What the screens should look like, from the pictures of the pieces.
convert "$art/scroller_picture.png" -crop 720x400+0+0 +repage "$out/expect-scroller-top.png"
convert "$art/scroller_picture.png" -crop 720x400+0+400 +repage "$out/expect-scroller-middle.png"
convert "$art/scroller_picture.png" -crop 720x400+0+624 +repage "$out/expect-scroller-end.png"
convert -size 720x400 xc:black "$art/intro_backdrop.png" -geometry +0+0 -composite \
  "$art/intro_window_b.png" -geometry +0+16 -composite \
  "$art/intro_window_a.png" -geometry +468+32 -composite "$out/expect-intro-scene.png"
convert -size 720x400 xc:black "$art/intro_backdrop.png" -geometry +0+0 -composite \
  "$art/intro_window_c.png" -geometry +315+16 -composite \
  "$art/intro_window_a.png" -geometry +468+32 -composite "$out/expect-intro-greets.png"

shoot scroller-top "$build/scroller/scroller" "$build" 0.5 1 0
matches scroller-top "$out/expect-scroller-top.png"
shoot scroller-middle "$build/scroller/scroller" "$build" 0.8 1 0 --keys="wait 200ms; PgDn"
matches scroller-middle "$out/expect-scroller-middle.png"
shoot scroller-end "$build/scroller/scroller" "$build" 0.8 1 0 --keys="wait 200ms; End"
matches scroller-end "$out/expect-scroller-end.png"
# The intro on the real clock: the title holds from about 1.8 s to 7.8 s, the first scene
# from about 10.5 s to 11.5 s.
shoot intro-title "$build/intro/intro" "$build/intro" 3 3 0.5
matches intro-title "$art/intro_title.png"
shoot intro-scene "$build/intro/intro" "$build/intro" 9.6 16 0.1
matches intro-scene "$out/expect-intro-scene.png"
# The greets hold for a third of a second, about 12.3 s in: shots as fast as they come, from
# well before to well after, as the start-up takes its own time on a loaded machine.
shoot intro-greets "$build/intro/intro" "$build/intro" 11.6 72 0
matches intro-greets "$out/expect-intro-greets.png"
# On the sim clock the show is over at once; the closing screen stays in the window, with the
# cursor the intro gives back standing in column 1 of row 23.
shoot intro-closing "$build/intro/intro" "$build/intro" 1.5 1 0 --clock=sim
matches intro-closing "$art/intro_closing.png" 0,22
exit $status
