#!/bin/bash
# A DOS BBS's line through the whole chain, measured: a TCP caller, the virtual modem, the
# switch (which answers and hands over), twline and DOSBox's COM1 at 115200 bps, where an
# echo probe sends every byte back. Two ways to join twline to DOSBox:
#   nullmodem  twline --tcp ... --nullmodem, DOSBox's null-modem port in its own protocol
#   socat      twline -- socat on the pseudo-terminal, DOSBox's port transparent (raw)
# For each: the echo time of one byte (median and 90th percentile of 50) and the rate of a
# 32 KiB stream echoed back (at most 1 KiB in flight), its bytes compared.
#   bench/dosbox_line.sh [BUILD_DIR]       (default: build)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
command -v dosbox > /dev/null || { echo "bench: needs dosbox (apt-get install dosbox)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-dosbox-bench-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -s "$work/dosbox.pid" ] && kill "$(cat "$work/dosbox.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$work/c" "$work/home"
for probe in setport waitdsr echocom pause1; do
  as --32 -o "$work/$probe.o" "$top/tests/e2e/dos/$probe.s" &&
    ld -m elf_i386 --oformat binary -Ttext 0x100 \
      -o "$work/c/$(echo "$probe" | tr a-z A-Z).COM" "$work/$probe.o" || exit 1
done
printf '@echo off\r\nSETPORT\r\nWAITDSR\r\necho DOS BANNER> COM1\r\nECHOCOM\r\nPAUSE1\r\n' \
  > "$work/c/NULLMDM.BAT"
printf '@echo off\r\nSETPORT\r\necho DOS BANNER> COM1\r\nECHOCOM /N\r\nPAUSE1\r\n' \
  > "$work/c/RAW.BAT"

conf() {  # SERIAL-LINE
  cat <<CONF
[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[serial]
serial1=$1
serial2=disabled
[autoexec]
mount c "$work/c"
c:
CONF
}

caller() {  # PORT
  python3 - "$1" <<'PY'
import random, socket, statistics, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
got = b""
def until(want, within):
    global got
    end = time.time() + within
    while want not in got:
        s.settimeout(max(0.01, end - time.time()))
        try:
            d = s.recv(65536)
        except socket.timeout:
            return False
        if not d:
            return False
        got += d
    return True
if not until(b"DOS BANNER", 60):
    print("no banner"); sys.exit(1)
time.sleep(0.5)
s.settimeout(0.2)
try:
    while s.recv(65536): pass
except socket.timeout:
    pass
times = []
for i in range(50):
    b = bytes([0x41 + i % 26])
    got = b""
    t = time.perf_counter()
    s.sendall(b)
    if not until(b, 5):
        print("echo lost"); sys.exit(1)
    times.append((time.perf_counter() - t) * 1000)
times.sort()
rng = random.Random(7)
data = bytes(rng.choice([v for v in range(256) if v != 4]) for _ in range(32768))
got = b""
sent = 0
t = time.perf_counter()
s.setblocking(False)
while len(got) < len(data) and time.perf_counter() - t < 60:
    if sent < len(data) and sent - len(got) < 1024:
        try:
            sent += s.send(data[sent:sent + min(256, 1024 - (sent - len(got)))])
        except BlockingIOError:
            pass
    try:
        d = s.recv(65536)
        if not d:
            break
        got += d
    except BlockingIOError:
        time.sleep(0.001)
secs = time.perf_counter() - t
print("echo median %.1f ms, p90 %.1f ms; 32 KiB echoed in %.2f s = %.0f B/s, %s" % (
    statistics.median(times), times[44], secs, len(got) / secs,
    "the same" if got == data else "DIFFERENT (%d bytes back)" % len(got)))
PY
}

# arm NAME: a node, the modem, a caller, the switch answering, then twline as NAME joins it.
arm() {
  d=$work/$1
  mkdir -p "$d"
  "$build/tools/twconfig" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default \
    --set CarrierWait=3 "$d/TARNWICK.CFG" > /dev/null
  port=$(free_port) dos=$(free_port)
  (cd "$d" && exec "$build/tools/twmodem" -l 1 -t "$port" -r 57600 --raw-tcp -q < /dev/null) &
  pids+=($!)
  for i in $(seq 50); do [ -S "$d/COM1" ] && break; sleep 0.1; done
  (cd "$d" && exec "$build/switch/tarnwick" < /dev/null > switch.out 2>&1) &
  switch=$!
  sleep 1
  caller "$port" > "$d/caller.out" 2>&1 &
  callerpid=$!
  wait "$switch"
  export HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  if [ "$1" = nullmodem ]; then
    conf "nullmodem port:$dos" > "$d/bbs.conf"
    (cd "$d" && exec "$build/tools/twline" --tcp "127.0.0.1:$dos" --nullmodem --hangup-wait 5 \
      -- dosbox -conf bbs.conf -c "CALL NULLMDM.BAT" -c EXIT > dosbox.log 2>&1) &
  else
    conf "nullmodem server:127.0.0.1 port:$dos transparent:1" > "$d/bbs.conf"
    (cd "$d" && exec "$build/tools/twline" -- sh -c "setsid dosbox -conf bbs.conf \
      -c 'CALL RAW.BAT' -c EXIT > dosbox.log 2>&1 & echo \$! > $work/dosbox.pid; exec socat \
      -,raw,echo=0 TCP-LISTEN:$dos,bind=127.0.0.1" > twline.log 2>&1) &
  fi
  twline=$!
  wait "$callerpid"
  echo "$1: $(cat "$d/caller.out")"
  wait "$twline"
  [ -s "$work/dosbox.pid" ] && kill "$(cat "$work/dosbox.pid")" 2>/dev/null
  rm -f "$work/dosbox.pid"
}

echo "caller -> twmodem -> switch -> twline -> DOSBox COM1 at 115200 bps -> and back"
arm nullmodem
arm socat
