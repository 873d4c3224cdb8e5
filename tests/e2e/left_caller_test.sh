#!/bin/bash
# A caller left on the line: the switch is killed (kill -9) between a data call's CONNECT and
# its exit, so the modem stays on line with nobody serving the caller. The next switch finds
# the carrier up at open, hangs up within a few seconds (DTR dropped, then the hang-up
# string), logs it, and only then sends its init string, which the caller never gets.
#   left_caller_test.sh TARNWICK TWCONFIG TWMODEM
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3
. "$(dirname "$0")/lib.sh"

switch_pid() { pgrep -P "$(tm display -p -t e2e '#{pane_pid}')" | head -1; }
control() {  # DIR COMMAND: one script command on twmodem's control socket
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(sys.argv[2].encode() + b"\n")
s.close()' "$1/m.ctl" "$2"
}

d=$(new_dir killed)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
scripted_modem "$d" "$d/modem.log" -t 0 -c m.ctl
for i in $(seq 50); do [ -S "$d/m.ctl" ] && break; sleep 0.1; done
start "$d" 80 25 "$TARNWICK"
wait_for "Ready On Com1" 5 || fail "not ready: $(screen)"
control "$d" "data 2400"
wait_file "$d/modem.log" "DCD on" 15 || fail "no carrier: $(cat "$d/modem.log")"
sleep 1
kill -9 "$(switch_pid)"
wait_exit "$d" 5 > /dev/null
grep -q " DCD off$" "$d/modem.log" && fail "the call ended with the switch: $(cat "$d/modem.log")"
before=$(wc -l < "$d/modem.log")

rm -f "$d/exit.code" "$d/stty.after"
start "$d" 80 25 "$TARNWICK"
began=$(date +%s%N)
since_restart() { tail -n +"$((before + 1))" "$d/modem.log"; }
n=50; while [ $n -gt 0 ] && ! since_restart | grep -q " DCD off$"; do sleep 0.1; n=$((n - 1)); done
if [ $n -gt 0 ]; then
  ms=$(( ($(date +%s%N) - began) / 1000000 ))
  pass "the caller left on line is hung up (${ms} ms after the start)"
else
  fail "the caller is still on line: $(cat "$d/modem.log")"
fi
# The init string, to the modem or to the caller, whichever it reached.
n=50; while [ $n -gt 0 ] && ! since_restart | grep -q "ATQ0V1X4M0"; do sleep 0.1; n=$((n - 1)); done
after=$(since_restart)
echo "$after" | grep -q "command ATQ0V1X4M0" && pass "the init string follows the hang-up" ||
  fail "no init string to the modem: $after"
echo "$after" | grep -q "switch to data caller.*ATQ0V1X4M0" &&
  fail "the caller got the init string: $after" || pass "the caller never got the init string"
first_dtr=$(echo "$after" | grep -n "DTR off" | head -1 | cut -d: -f1)
first_cmd=$(echo "$after" | grep -n "command \|switch to" | head -1 | cut -d: -f1)
[ -n "$first_dtr" ] && { [ -z "$first_cmd" ] || [ "$first_dtr" -lt "$first_cmd" ]; } &&
  pass "DTR dropped before anything was written" || fail "order: $after"
daily_log "$d" | grep -aqF " - Carrier Found At Start (Hung Up)" && pass "logged" ||
  fail "not logged: $(daily_log "$d")"
key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "Alt-X ends it" || fail "exit $code"
stop_scripted_modem

[ "$E2E_FAILS" -eq 0 ] && echo "left_caller: all passed" || { echo "left_caller: $E2E_FAILS failed"; exit 1; }
