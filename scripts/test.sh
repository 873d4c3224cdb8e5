#!/bin/sh
# Sets up, builds and runs every test; then builds and runs them once more under
# AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes the decoders, the line and
# the whole switch for a bounded time with clang's libFuzzer.
#
# Most of the end-to-end tests' time is the programs' own pacing (rings, guard times, the
# loop's back-off), so the sanitizer build and the fuzzers' build are made meanwhile, in the
# scheduler's idle class: they take only the CPU the tests leave, and never delay a test.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-packages.sh"
jobs=$(nproc)
"$top/scripts/build.sh" "$top/build"

later="$top/build-later.log"
rm -f "$later.status"
# A session of its own, so that a way out below can stop the whole build with it.
setsid sh -c '
  top=$1
  if chrt --idle 0 true 2>/dev/null; then idle="chrt --idle 0"; else idle="nice -n 19"; fi
  if $idle "$top/scripts/build.sh" "$top/build-sanitize" -DTW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug &&
     $idle "$top/scripts/build.sh" "$top/build-fuzz" -DTW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++; then
    echo 0 > "$top/build-later.log.status"
  else
    echo 1 > "$top/build-later.log.status"
  fi' sh "$top" > "$later" 2>&1 &
builds=$!
trap 'kill -- "-$builds" 2>/dev/null || true' EXIT

(cd "$top/build" && ctest --output-on-failure -j "$jobs")

wait "$builds" || true
if [ "$(cat "$later.status" 2>/dev/null)" != 0 ]; then
  cat "$later"; echo "The sanitizer or the fuzzers' build failed."; exit 1
fi
# Built already; this is cmake saying so, in a second or two.
"$top/scripts/build.sh" "$top/build-sanitize" -DTW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
"$top/scripts/fuzz.sh"
echo "All tests passed, plain and under the sanitizers, and the fuzzers found no fault."
