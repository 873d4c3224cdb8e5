#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build-fuzz/ and runs them
# side by side, each for a bounded time from its seed corpus in fuzz/corpus/. New inputs a
# fuzzer finds go to a scratch corpus in the build directory, so the checked-in seeds stay
# as they are; a fault leaves its input in build-fuzz/crashes/ and fails the run.
#   fuzz.sh [SECONDS-PER-TARGET]   (default 10; the whole switch gets twice that, being slow)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
dir="$top/build-fuzz"
"$top/scripts/build.sh" "$dir" -DTW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
mkdir -p "$dir/crashes"
for seeds in "$top"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  scratch="$dir/corpus/$name"
  mkdir -p "$scratch"
  limit=$seconds
  [ "$name" = switch_fuzz ] && limit=$((seconds * 2))
  ( if "$dir/fuzz/$name" -max_total_time="$limit" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" "$scratch" "$seeds" \
        > "$dir/$name.log" 2>&1; then
      echo ok > "$dir/$name.result"
    else
      echo fault > "$dir/$name.result"
    fi ) &
done
wait
failed=0
for seeds in "$top"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  if [ "$(cat "$dir/$name.result")" = ok ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$name.log")
    echo "fuzz $name: ${runs:-?} inputs, no fault"
  else
    echo "fuzz $name: FAULT"; tail -40 "$dir/$name.log"; failed=1
  fi
done
[ "$failed" -eq 0 ]
