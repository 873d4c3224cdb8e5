#!/bin/bash
# A line made again at another speed: a pseudo-terminal from socat at 9600 bps, taken away and
# made anew at 19200 (as a USB modem plugged in again comes up at its driver's default). After
# Line Back the line is at the speed the switch found at its first open; with --line-settings
# it is at the configured rate at every open, and a format the line cannot take (a
# pseudo-terminal has no parity) is logged once.
#   line_settings_test.sh TARNWICK TWCONFIG PTY_MODEM
TARNWICK=$1 TWCONFIG=$2 PTY_MODEM=$3
. "$(dirname "$0")/lib.sh"

wait_log() {  # DIR TEXT [SECONDS]
  n=$(( ${3:-10} * 10 ))
  while [ $n -gt 0 ]; do
    daily_log "$1" | grep -qaF -- "$2" && return 0
    sleep 0.1; n=$((n - 1))
  done
  return 1
}
pty_up() {  # DIR SPEED
  socat "PTY,link=$1/COM1,rawer,b$2" "EXEC:python3 $PTY_MODEM $1/modem.log $1/ring" &
  SOCAT_PID=$!
  for i in $(seq 50); do [ -e "$1/COM1" ] && break; sleep 0.1; done
}
pty_down() { kill "$SOCAT_PID" 2>/dev/null; wait "$SOCAT_PID" 2>/dev/null; SOCAT_PID=; }
trap 'pty_down; cleanup' EXIT
speed() { stty -F "$1/COM1" speed 2>&1; }
# set_comm FILE BAUD PARITY DATABITS: the Comm Parameters' record words (as twsetup stores them)
set_comm() {
  python3 - "$@" <<'PY'
import struct, sys
path, baud, parity, data = sys.argv[1], *map(int, sys.argv[2:5])
with open(path, "r+b") as f:
    f.seek(2)
    f.write(struct.pack("<HHH", baud, parity, data))
PY
}

# name, options, BaudRate word, Parity word, DataBits word, speed after the start, after Line Back
while read -r name opts baud parity data first back; do
  d=$(new_dir "$name")
  "$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
  set_comm "$d/TARNWICK.CFG" "$baud" "$parity" "$data"
  [ "$opts" = - ] && opts=
  pty_up "$d" 9600
  start "$d" 80 25 "$TARNWICK $opts"
  wait_for "Ready On Com1" 5 || fail "$name: not ready: $(screen)"
  got=$(speed "$d")
  [ "$got" = "$first" ] && pass "$name: $got bps after the start" || fail "$name: $got bps after the start"
  pty_down
  wait_log "$d" " ! Line Lost On Com1" 5 || fail "$name: no loss: $(daily_log "$d")"
  pty_up "$d" 19200
  wait_log "$d" " + Line Back On Com1" 15 || fail "$name: not back: $(daily_log "$d")"
  sleep 0.3
  got=$(speed "$d")
  [ "$got" = "$back" ] && pass "$name: $got bps after Line Back (made anew at 19200)" ||
    fail "$name: $got bps after Line Back"
  refused=$(daily_log "$d" | grep -ac "Line Settings Not Set")
  if [ "$name" = no-parity ]; then
    [ "$refused" = 1 ] && pass "$name: the refused format is said once" ||
      fail "$name: said $refused times: $(daily_log "$d")"
  else
    [ "$refused" = 0 ] || fail "$name: refused: $(daily_log "$d")"
  fi
  key M-x
  code=$(wait_exit "$d" 10)
  [ "$code" = 0 ] || fail "$name: exit $code"
  pty_down
done <<'CASES'
as-found - 1 0 1 9600 9600
configured --line-settings 5 0 1 57600 57600
no-parity --line-settings 2 1 0 9600 9600
CASES

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
