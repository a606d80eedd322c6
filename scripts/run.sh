#!/usr/bin/env bash
# Builds quern and runs one of its programs or tools (default: the intro) with the given
# options, from the directory you are in, so relative paths in the options stay yours:
#   scripts/run.sh                                   the intro, in a window with sound
#   scripts/run.sh scroller --display=terminal
#   scripts/run.sh s3m2wav song.s3m song.wav
#   scripts/run.sh --list                            every name it takes
# The build's progress goes to a log and is shown only when the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# name | build tree | targets | executable in the tree | what it is
table="\
intro|build-release|intro intro_module|intro/intro|the music intro with its screen show
storyview|build-release|storyview|storyview/storyview|the colour story, scrolled with the mouse
scroller|build-release|scroller|scroller/scroller|the tall ANSI picture, moved with the keys
doorstory|build-release|doorstory_release|doorstory/release/packed/doorstory|the door story, its picture packed inside
s3m2wav|build-release|s3m2wav|module/s3m2wav|renders an S3M module to a WAV file
s3mplay|build-release|s3mplay|module/s3mplay|plays an S3M module live
pack_files|build-release|pack_files|doorstory/pack_files|packs files behind an executable, lists, extracts
dropfile|build-release|dropfile|door/dropfile|writes a BBS host's drop file for a door, or reads one back
testdoor|build|testdoor|tests/testdoor|a small door for trying the door library by hand"

list_names() {
  echo "scripts/run.sh NAME [OPTIONS]: NAME is one of"
  while IFS='|' read -r name _ _ _ what; do printf '  %-10s %s\n' "$name" "$what"; done <<<"$table"
}

name=intro
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  name=$1
  shift
elif [ $# -gt 0 ] && { [ "$1" = --list ] || [ "$1" = --names ]; }; then
  list_names
  exit 0
fi
row=$(grep "^$name|" <<<"$table" || true)
if [ -z "$row" ]; then
  echo "run.sh: no program or tool named '$name'" >&2
  list_names >&2
  exit 2
fi
IFS='|' read -r _ tree targets executable _ <<<"$row"
read -r -a targets <<<"$targets"

"$root/scripts/deps.sh"
build="$root/$tree"
# build-release is the optimised tree of the programs alone; testdoor comes from the test
# build, configured as scripts/test.sh configures it.
flags=()
[ "$tree" = build-release ] && flags=(-DCMAKE_BUILD_TYPE=Release -DQUERN_TESTS=OFF -DQUERN_BENCH=OFF)
mkdir -p "$build"
log="$build/run-build.log"
echo "run.sh: building $name (progress in ${log#"$PWD"/})" >&2
if ! { cmake -S "$root" -B "$build" "${flags[@]}" && cmake --build "$build" --target "${targets[@]}" \
  -j"${QUERN_JOBS:-$(nproc)}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build of $name failed (log: $log)" >&2
  exit 1
fi

# The intro loads cp-quern.s3m from its DOS current directory; the build puts it beside the
# program, so that is the default here unless --dir says otherwise.
if [ "$name" = intro ] && ! printf '%s\n' "$@" | grep -q '^--dir'; then
  set -- --dir="$build/intro" "$@"
fi
exec "$build/$executable" "$@"
