#!/bin/sh
# The demo: sets up and builds, makes demo/ with a configuration, starts the virtual modem on
# ./COM1 and the operator's loop in this terminal. Within the first minute a scripted data
# caller and a voice caller ring in; afterwards call in yourself with
#   telnet localhost 2323
# Alt-X in the switch ends the demo.
#
#   TW_DEMO_PORT=N   the telnet port callers dial (default 2323)
#   TW_DEMO_JOBS=N   parallel jobs for the build (default: every processor)
set -eu
port=${TW_DEMO_PORT:-2323}
jobs=${TW_DEMO_JOBS:-$(nproc)}
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-packages.sh"
bin="$top/build"
# Only the programs the demo runs; ./scripts/test.sh builds the rest.
cmake -S "$top" -B "$bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$bin" -j "$jobs" --target tarnwick twsetup twconfig twmodem twline twdemobbs

demo="$top/demo"
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
# 57600 bps and modifier 20 keep the exit codes apart: callers 21..26, local logon 27,
# events 8..17.
"$bin/tools/twconfig" --set BaudRate=57600 --set ExitCodeModifier=20 TARNWICK.CFG
# The modem connects its callers at the configured rate, as a real one set to it would.
rate=$("$bin/tools/twconfig" --get switch.BaudValue TARNWICK.CFG)

# The modem, with its script of calls on standard input through a FIFO, so that the script
# is a job of its own the demo can end (the modem keeps serving when the script is over).
# Each pause is a sleep the script waits for, so that ending the script ends the pause.
mkfifo calls
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  pause() { sleep "$1" & sleeper=$!; wait "$sleeper"; }
  pause 8;  echo "data $rate"
  pause 14; printf '%s\n' 'send Hello from the demo caller\r'
  pause 25; echo "voice"
) > calls &
calls=$!
"$bin/tools/twmodem" -l 1 -t "$port" -r "$rate" < calls 2> modem.log &
modem=$!
stop_modem() {
  set +e
  kill "$modem" "$calls" 2>/dev/null
  return 0
}
trap stop_modem EXIT
trap 'exit 130' INT TERM

for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  [ -S COM1 ] && break
  sleep 0.1
done
# Without the modem's ./COM1 the switch would take /dev/ttyS0, this machine's own port.
if [ ! -S COM1 ] || ! kill -0 "$modem" 2>/dev/null; then
  echo "The virtual modem did not start (TW_DEMO_PORT=N takes another port):" >&2
  cat modem.log >&2
  exit 1
fi

cat <<MSG
Tarnwick demo in $demo
  A data caller rings in at about 8 s, a voice caller at about 50 s: it is rung
  through to the operator for half a minute, and a call meanwhile hears BUSY.
  Then call in yourself:  telnet localhost $port
  Keys: Alt-S information, Alt-B local logon, Alt-F force an event, Alt-M mute,
        Alt-N next saver, Alt-X quit. The modem's log is demo/modem.log.
Starting in 3 seconds...
MSG
sleep 3
TWCONFIG="$bin/tools/twconfig" TARNWICK="$bin/switch/tarnwick" TWLINE="$bin/tools/twline" \
  BBS="$bin/examples/demo-bbs/twdemobbs" \
  "$top/examples/tarnwick-loop.sh" || true
echo "Demo over. Today's log: $(ls "$demo"/*.TWK 2>/dev/null | head -1)"
