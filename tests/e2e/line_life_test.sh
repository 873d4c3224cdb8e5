#!/bin/bash
# The real switch on a line that goes away and comes back: the virtual modem (Com Port Control
# on a unix socket) stopped and started again, and a pseudo-terminal from socat whose far end
# goes and is made anew. Each time the switch logs and shows the loss, keeps its lock, opens
# the same ./COM1 again by itself, sets the modem up again and answers the next ring; and a
# SIGTERM is logged before the port closes.
#   line_life_test.sh TARNWICK TWCONFIG TWMODEM PTY_MODEM
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 PTY_MODEM=$4
. "$(dirname "$0")/lib.sh"

wait_log() {  # DIR TEXT [SECONDS]: the daily log
  n=$(( ${3:-10} * 10 ))
  while [ $n -gt 0 ]; do
    daily_log "$1" | grep -qaF -- "$2" && return 0
    sleep 0.1; n=$((n - 1))
  done
  return 1
}
switch_pid() { pgrep -P "$(tm display -p -t e2e '#{pane_pid}')" | head -1; }
lock_of() { grep -lsw "$1" /run/lock/LCK..* /var/lock/LCK..* 2>/dev/null | head -1; }

# --- the virtual modem stopped and started again ---
d=$(new_dir twmodem)
"$TWCONFIG" --set SaverIndex=default --set CarrierWait=2 --set RingLength=1 --set RingDelay=200 \
  "$d/TARNWICK.CFG"
scripted_modem "$d" "$d/modem1.log" -t 0
start "$d" 80 25 "$TARNWICK"
wait_for "Ready On Com1" 5 || fail "twmodem: not ready: $(screen)"
stop_scripted_modem
wait_log "$d" " ! Line Lost On Com1 At" 3 && pass "twmodem stopped: the loss is logged within a second or so" ||
  fail "twmodem stopped: $(daily_log "$d")"
wait_for "Line Lost On Com1" 31 && pass "twmodem stopped: the status line says so" ||
  fail "twmodem stopped: $(screen)"
sleep 3  # a few tries go by with nothing there
scripted_modem "$d" "$d/modem2.log" -t 0
wait_log "$d" " + Line Back On Com1 At" 15 && pass "twmodem back: the switch reconnects by itself" ||
  fail "twmodem back: $(daily_log "$d")"
wait_file "$d/modem2.log" "command ATQ0V1X4M0" 5 && pass "twmodem back: the init string is sent again" ||
  fail "twmodem back: $(cat "$d/modem2.log")"
echo voice >&7
wait_log "$d" "Notification Failed" 20 && pass "twmodem back: the next ring is answered" ||
  fail "twmodem back: $(daily_log "$d")"
wait_for "Ready On Com1" 31 && pass "twmodem back: ready again on the status line" ||
  fail "twmodem back: $(screen)"
kill -TERM "$(switch_pid)"
code=$(wait_exit "$d" 10)
[ "$code" = 143 ] && pass "SIGTERM: ended by the signal" || fail "SIGTERM: exit $code"
daily_log "$d" | grep -qE " ! Tarnwick v1\.6 Stopped By Signal 15 At [0-9]{2}:[0-9]{2}$" &&
  pass "SIGTERM: logged" || fail "SIGTERM: $(daily_log "$d")"
wait_file "$d/modem2.log" "DTR stays on" 5 && pass "SIGTERM: the port closed after the entry" ||
  fail "SIGTERM: $(cat "$d/modem2.log")"
stop_scripted_modem

# --- a pseudo-terminal whose far end goes and is made anew ---
d=$(new_dir pty)
"$TWCONFIG" --set SaverIndex=default --set CarrierWait=2 --set RingLength=1 --set RingDelay=200 \
  "$d/TARNWICK.CFG"
pty_up() {
  socat "PTY,link=$d/COM1,rawer" "EXEC:python3 $PTY_MODEM $d/modem.log $d/ring" &
  SOCAT_PID=$!
  for i in $(seq 50); do [ -e "$d/COM1" ] && break; sleep 0.1; done
}
pty_down() { kill "$SOCAT_PID" 2>/dev/null; wait "$SOCAT_PID" 2>/dev/null; SOCAT_PID=; }
pty_up
start "$d" 80 25 "$TARNWICK"
wait_for "Ready On Com1" 5 || fail "pty: not ready: $(screen)"
wait_file "$d/modem.log" "command ATQ0V1X4M0" 5 || fail "pty: no init string: $(cat "$d/modem.log")"
pid=$(switch_pid)
first=$(readlink "$d/COM1")
pty_down
wait_log "$d" " ! Line Lost On Com1 At" 3 && pass "pty gone: the loss is logged within a second or so" ||
  fail "pty gone: $(daily_log "$d")"
if [ -w /run/lock ]; then
  lock=$(lock_of "$pid")
  [ -n "$lock" ] && pass "pty gone: the lock is still held ($(basename "$lock"))" ||
    fail "pty gone: no lock of $pid: $(ls /run/lock)"
fi
[ -n "$(switch_pid)" ] && pass "pty gone: still running" || fail "pty gone: the switch ended"
# The status file still names the line, and the lock the switch keeps while the line is away.
grep -qx "state=line-lost" "$d/TARNWICK.STA" && grep -qx "line=./COM1" "$d/TARNWICK.STA" &&
  { [ ! -w /run/lock ] || grep -qx "lock=.*/$(basename "$lock")" "$d/TARNWICK.STA"; } &&
  pass "pty gone: TARNWICK.STA names the line and its lock" ||
  fail "pty gone: TARNWICK.STA: $(cat "$d/TARNWICK.STA")"
: > "$d/modem.log"
pty_up
wait_log "$d" " + Line Back On Com1 At" 15 &&
  pass "pty made anew ($first, now $(readlink "$d/COM1")): opened again by itself" ||
  fail "pty made anew: $(daily_log "$d")"
wait_file "$d/modem.log" "command ATQ0V1X4M0" 5 && pass "pty made anew: the init string is sent again" ||
  fail "pty made anew: $(cat "$d/modem.log")"
touch "$d/ring"
wait_file "$d/modem.log" "command ATA" 10 && pass "pty made anew: the next ring is answered" ||
  fail "pty made anew: $(cat "$d/modem.log")"
wait_log "$d" "Notification Failed" 20 || fail "pty: the call did not end: $(daily_log "$d")"
key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "pty: quits" || fail "pty: exit $code"
if [ -w /run/lock ]; then
  [ -z "$(lock_of "$pid")" ] && pass "pty: the lock is let go at the quit" || fail "pty: lock left"
fi
pty_down

# --- headless, the reason for a stop goes to standard error once, in one line, and no
# copy of the screen to standard output ---
d=$(new_dir headless-config)
(cd "$d" && timeout 10 "$TARNWICK" < /dev/null > out.txt 2> err.txt); code=$?
[ "$code" = 251 ] && [ ! -s "$d/out.txt" ] &&
  [ "$(cat "$d/err.txt")" = "tarnwick: the configuration cannot be read: TARNWICK.CFG: file not found (in $(cd "$d" && pwd -P); run twsetup there)" ] &&
  pass "headless, no TARNWICK.CFG: one line on standard error" ||
  fail "headless, no TARNWICK.CFG: exit $code, stdout: $(cat -v "$d/out.txt"), stderr: $(cat "$d/err.txt")"
d=$(new_dir headless-comms)
"$TWCONFIG" --raw --set ComPort=4 "$d/TARNWICK.CFG"  # COM5: no such port
(cd "$d" && timeout 10 "$TARNWICK" < /dev/null > out.txt 2> err.txt); code=$?
[ "$code" = 252 ] && [ ! -s "$d/out.txt" ] &&
  [ "$(cat "$d/err.txt")" = "tarnwick: the line cannot be opened: COM5 is not a port (COM1 to COM4)" ] &&
  pass "headless, no such port: one line on standard error" ||
  fail "headless, no such port: exit $code, stdout: $(cat -v "$d/out.txt"), stderr: $(cat "$d/err.txt")"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
