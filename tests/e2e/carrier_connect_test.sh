#!/bin/bash
# A modem on a pseudo-terminal (socat), which has no DCD: with --carrier connect its CONNECT 57600
# after the answer is the carrier, and the switch greets the caller and ends with the caller's
# exit code; without the option the call is a voice caller and the log says why.
#   carrier_connect_test.sh TARNWICK TWCONFIG PTY_MODEM
TARNWICK=$1 TWCONFIG=$2 PTY_MODEM=$3
. "$(dirname "$0")/lib.sh"

pty_up() {  # DIR: the modem that answers CONNECT 57600 on DIR/COM1
  socat "PTY,link=$1/COM1,rawer" "EXEC:python3 $PTY_MODEM $1/modem.log $1/ring CONNECT 57600" &
  SOCAT_PID=$!
  for i in $(seq 50); do [ -e "$1/COM1" ] && break; sleep 0.1; done
}
pty_down() { kill "$SOCAT_PID" 2>/dev/null; wait "$SOCAT_PID" 2>/dev/null; SOCAT_PID=; }
trap 'pty_down; cleanup' EXIT

for mode in connect dcd; do
  d=$(new_dir "$mode")
  "$TWCONFIG" --set SaverIndex=default --set CarrierWait=5 --set RingLength=1 --set RingDelay=200 \
    "$d/TARNWICK.CFG"
  pty_up "$d"
  opt=; [ "$mode" = connect ] && opt="--carrier connect"
  start "$d" 80 25 "$TARNWICK $opt"
  wait_for "Ready On Com1" 5 || fail "$mode: not ready: $(screen)"
  wait_file "$d/modem.log" "command ATQ0V1X4M0" 5 || fail "$mode: no init: $(cat "$d/modem.log")"
  touch "$d/ring"
  if [ "$mode" = connect ]; then
    code=$(wait_exit "$d" 15)
    [ "$code" = 6 ] && pass "connect: the caller's exit code (6, 57600 bps)" || fail "connect: exit $code"
    daily_log "$d" | grep -aqF "Modem Connect At 57600bps" && pass "connect: logged as a data call" ||
      fail "connect: $(daily_log "$d")"
    grep -aq "^data .*TWK v1.6" "$d/modem.log" && pass "connect: the caller was greeted" ||
      fail "connect: $(cat "$d/modem.log")"
  else
    n=200; while [ $n -gt 0 ] && ! daily_log "$d" | grep -aqF "Notification"; do sleep 0.1; n=$((n - 1)); done
    daily_log "$d" | grep -aqF " ! the modem said CONNECT but the line shows no carrier; see --carrier" &&
      pass "dcd: the hint is logged" || fail "dcd: no hint: $(daily_log "$d")"
    daily_log "$d" | grep -aqF "Voice Caller Detected" && pass "dcd: handled as a voice caller" ||
      fail "dcd: $(daily_log "$d")"
    key M-x
    code=$(wait_exit "$d" 10)
    [ "$code" = 0 ] && pass "dcd: quits" || fail "dcd: exit $code"
  fi
  pty_down
done

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
