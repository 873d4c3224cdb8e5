#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build-fuzz/ and runs them,
# as many side by side as there are cores, each for a bounded time from its seed corpus in
# fuzz/corpus/. New inputs a fuzzer finds go to a scratch corpus in the build directory, so
# the checked-in seeds stay as they are; a fault leaves its input in build-fuzz/crashes/ and
# fails the run.
#   fuzz.sh [SECONDS-PER-TARGET]   (default 10; the whole switch gets twice that, being slow)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
dir="$top/build-fuzz"
"$top/scripts/build.sh" "$dir" -DTW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
mkdir -p "$dir/crashes"
# fuzz_one NAME: one target from its seeds, its log and result beside the build.
fuzz_one() {
  scratch="$dir/corpus/$1"
  mkdir -p "$scratch"
  limit=$seconds
  [ "$1" = switch_fuzz ] && limit=$((seconds * 2))
  if "$dir/fuzz/$1" -max_total_time="$limit" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/crashes/$1-" "$scratch" "$top/fuzz/corpus/$1" \
      > "$dir/$1.log" 2>&1; then
    echo ok > "$dir/$1.result"
  else
    echo fault > "$dir/$1.result"
  fi
}
# One lane a core, each running its share of the targets one after another, so that each
# target has a core of its own for its time however few the machine has.
names=$(for seeds in "$top"/fuzz/corpus/*/; do basename "$seeds"; done)
lanes=$(nproc)
lane=0
while [ "$lane" -lt "$lanes" ]; do
  ( i=0
    for name in $names; do
      [ $((i % lanes)) -eq "$lane" ] && fuzz_one "$name"
      i=$((i + 1))
    done ) &
  lane=$((lane + 1))
done
wait
failed=0
for seeds in "$top"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  if [ "$(cat "$dir/$name.result")" = ok ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$name.log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$dir/$name.log")
    echo "fuzz $name: ${runs:-?} inputs in ${took:-?} s, no fault"
  else
    echo "fuzz $name: FAULT"; tail -40 "$dir/$name.log"; failed=1
  fi
done
[ "$failed" -eq 0 ]
