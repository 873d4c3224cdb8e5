#!/bin/sh
# The switch's cost and speed: builds (as the run command does) and runs the benchmark on the
# real binaries against the virtual modem. Takes about five minutes; prints one report.
#   bench/run.sh            every section
#   BENCH_ONLY=2,5 bench/run.sh    some sections (1 idle CPU, wake-ups and terminal output,
#                                  2 latency, 4 thirty-two lines, 5 twsetup, 6 headless,
#                                  7 a 32-line hunt group); BENCH_WINDOW=S: idle window
# The relays and the idle wake-ups beside socat, ser2net and mgetty are a run of their own
# (about five minutes): python3 bench/relay_bench.py [LABEL=]BUILD_DIR...
# Whether the BBS's last output reaches fast, slow and stalled callers, beside socat (about
# five minutes): python3 bench/drain_bench.py BUILD_DIR
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-packages.sh"
"$top/scripts/build.sh" "$top/build" >/dev/null
command -v python3 >/dev/null || { echo "bench: needs python3 (apt-get install python3)"; exit 1; }
exec python3 "$top/bench/bench.py" "$top/build"
