#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang in build-fuzz/ and runs them.
#   scripts/fuzz.sh [--seconds N] [--jobs N] [--replay] [HARNESS...]
#     --seconds N  fuzz each harness for N seconds (default 60)
#     --jobs N     harnesses run side by side, one core each (default 4)
#     --replay     only run every corpus file once through its program (CI's replay)
#     HARNESS      names of fuzz/<name>.cpp; default all
# Seeds come from fuzz/corpus/<name>/ (and ../shared/data/s3m for s3m_play when present);
# what a run finds new goes to build-fuzz/corpus/<name>/, crashes, leaks and hangs to
# build-fuzz/findings/<name>/, the log to build-fuzz/logs/<name>.log. Ends with a table of
# executions, coverage and findings per harness, and fails when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=4
replay=0
wanted=()
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    --jobs) jobs="$2"; shift 2 ;;
    --jobs=*) jobs="${1#*=}"; shift ;;
    --replay) replay=1; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) wanted+=("$1"); shift ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+$ && "$jobs" =~ ^[1-9][0-9]*$ ]] || {
  echo "fuzz.sh: --seconds and --jobs take whole numbers" >&2
  exit 2
}

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed (scripts/deps.sh installs it)" >&2
  exit 2
fi

build=build-fuzz
all=()
for f in fuzz/*.cpp; do
  name=$(basename "$f" .cpp)
  [[ "$name" == libfuzzer_main || "$name" == scratch_folder ]] || all+=("$name")
done
((${#wanted[@]})) || wanted=("${all[@]}")
for h in "${wanted[@]}"; do
  [[ " ${all[*]} " == *" $h "* ]] || { echo "fuzz.sh: no harness $h (fuzz/$h.cpp)" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S . -B "$build" -DQUERN_FUZZ=ON -DQUERN_TESTS=OFF -DQUERN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for h in "${wanted[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
# Each input goes to a file that the program opens as a DOS program would; on a tmpfs, where
# the machine has one, that costs less (s3m_play: about 15 % more inputs a second).
if [[ -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

seeds_of() {  # the read-only seed folders of a harness
  local h="$1"
  echo "fuzz/corpus/$h"
  if [[ "$h" == s3m_play && -d ../shared/data/s3m ]]; then echo "../shared/data/s3m"; fi
}

if ((replay)); then
  failed=0
  for h in "${wanted[@]}"; do
    files=()
    while read -r dir; do
      while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -maxdepth 1 -type f -print0)
    done < <(seeds_of "$h")
    if [ -d "$build/corpus/$h" ]; then
      while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$build/corpus/$h" -type f -print0)
    fi
    if "$build/fuzz/fuzz_$h" -runs=1 "${files[@]}" >"$build/replay_$h.log" 2>&1; then
      echo "replay $h: ${#files[@]} files"
    else
      echo "replay $h: FAILED (see $build/replay_$h.log)"
      failed=1
    fi
  done
  exit "$failed"
fi

mkdir -p "$build/logs"
run_one() {
  local h="$1"
  local corpus="$build/corpus/$h" findings="$build/findings/$h"
  mkdir -p "$corpus" "$findings"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$findings/")
  [ -f "fuzz/dict/$h.dict" ] && args+=(-dict="fuzz/dict/$h.dict")
  [ "$h" == s3m_play ] && args+=(-max_len=16384)
  local seed_dirs=()
  while read -r dir; do seed_dirs+=("$dir"); done < <(seeds_of "$h")
  "$build/fuzz/fuzz_$h" "${args[@]}" "$corpus" "${seed_dirs[@]}" >"$build/logs/$h.log" 2>&1 &
  local pid=$!
  wait "$pid" || true
  # A harness that crashed left its scratch folder behind (it removes it only at a clean exit).
  rm -rf "${TMPDIR:-/tmp}/quern_fuzz_$pid"
}

running=0
for h in "${wanted[@]}"; do
  run_one "$h" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-16s %12s %8s %8s %8s %s\n' harness executions cov features corpus findings
found=0
for h in "${wanted[@]}"; do
  log="$build/logs/$h.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo 0)
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo 0)
  corp=$(find "$build/corpus/$h" -type f | wc -l)
  n=$(find "$build/findings/$h" -type f | wc -l)
  ((n == 0)) || found=1
  printf '%-16s %12s %8s %8s %8s %s\n' "$h" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$corp" "$n"
done
exit "$found"
