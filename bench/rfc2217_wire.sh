#!/bin/sh
# What the switch puts on an RFC 2217 wire for its init string: the span from the string's
# first data byte to its last (the carriage return), with whatever Com Port Control commands
# went out between them. The switch talks to the virtual modem through a socat relay that
# keeps every byte it sends. Works with any build of the switch, old or new, so a change can
# be measured before and after:
#   bench/rfc2217_wire.sh [TARNWICK [TWCONFIG TWMODEM]]   (default: the binaries in build/)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
tarnwick=${1:-$top/build/switch/tarnwick}
twconfig=${2:-$top/build/tools/twconfig}
twmodem=${3:-$top/build/tools/twmodem}
dir=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-wire-XXXXXX")
trap 'kill $relay $modem 2>/dev/null; rm -rf "$dir"' EXIT
mkdir "$dir/modem"
init=ATQ0V1X4M0
"$twconfig" --set SaverIndex=default --set InitString=$init "$dir/TARNWICK.CFG"
(cd "$dir/modem" && exec "$twmodem" -l 1 -t 0 < /dev/null 2> modem.log) & modem=$!
for i in $(seq 50); do [ -S "$dir/modem/COM1" ] && break; sleep 0.1; done
socat -r "$dir/wire.bin" UNIX-LISTEN:"$dir/COM1" UNIX-CONNECT:"$dir/modem/COM1" & relay=$!
for i in $(seq 50); do [ -S "$dir/COM1" ] && break; sleep 0.1; done
(cd "$dir" && exec timeout -s TERM 3 "$tarnwick" < /dev/null > /dev/null 2>&1) || true
python3 - "$dir/wire.bin" "$init" <<'PY'
import sys
wire = open(sys.argv[1], "rb").read()
init = sys.argv[2].encode() + b"\r"
# Walk the telnet stream, noting where on the wire each data byte lies.
IAC, SB, SE = 255, 250, 240
data, at, i = bytearray(), [], 0
while i < len(wire):
    b = wire[i]
    if b != IAC:
        data.append(b); at.append(i); i += 1
    elif wire[i + 1] == IAC:
        data.append(IAC); at.append(i); i += 2
    elif wire[i + 1] == SB:
        i = wire.index(bytes([IAC, SE]), i) + 2
    else:
        i += 3
start = data.find(init)
if start < 0:
    sys.exit("no init string on the wire")
first, last = at[start], at[start + len(init) - 1]
print(f"init string {init!r}: {len(init)} data bytes, {last - first + 1} bytes on the wire")
PY
