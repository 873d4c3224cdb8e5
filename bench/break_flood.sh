#!/bin/bash
# twline's size under a caller who sends nothing but telnet BREAKs as fast as he can, for
# 30 s, to an emulator's null-modem port that reads nothing: the virtual modem passes each
# on as a break on the line, and twline must hold them back as it holds bytes (under 8 MB
# resident all along).
#   bench/break_flood.sh [BUILD-DIR] [SECONDS]    (default build/, 30 s)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
B=$(cd "${1:-$top/build}" && pwd) seconds=${2:-30}
d=$(mktemp -d); trap 'kill $M $T 2>/dev/null; rm -rf "$d"' EXIT
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cd "$d"
"$B/tools/twmodem" -l 1 -t auto --port-file modem.port -q < /dev/null 2> modem.log & M=$!
for _ in $(seq 100); do [ -s modem.port ] && [ -S COM1 ] && break; sleep 0.05; done
emulator=$(free_port)
"$B/tools/twline" --tcp-listen "$emulator" --nullmodem --tcp-wait 20 2> twline.log & T=$!
read -r _ base _ peak _ sent < <(python3 "$top/tests/e2e/break_flood.py" "$emulator" \
  "$(cat modem.port)" "$T" "$seconds")
echo "break flood: ${seconds} s, $sent bytes of IAC BRK sent; twline $base kB at the call's start, at most $peak kB"
[ "${peak:-99999}" -lt 8192 ] && echo "break flood: under 8 MB" || { echo "break flood: over 8 MB"; exit 1; }
