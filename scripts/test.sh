#!/bin/sh
# Sets up, builds and runs every test; then builds and runs them once more under
# AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes the decoders, the line and
# the whole switch for a bounded time with clang's libFuzzer.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-packages.sh"
jobs=$(nproc)
"$top/scripts/build.sh" "$top/build"
(cd "$top/build" && ctest --output-on-failure -j "$jobs")
"$top/scripts/build.sh" "$top/build-sanitize" -DTW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
"$top/scripts/fuzz.sh"
echo "All tests passed, plain and under the sanitizers, and the fuzzers found no fault."
