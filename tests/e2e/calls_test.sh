#!/bin/bash
# The switch's main job end to end: the operator's loop in tmux, the virtual modem on ./COM1.
# A TCP caller dials in, the switch answers and ends with the caller's code, the loop runs
# the demo BBS under twline (./COM1 is a socket), which greets the caller; the BBS ends, the
# call is hung up, the switch comes back and logs the return. Then a scripted voice caller
# is rung through and hung up.
#   calls_test.sh TARNWICK TWCONFIG TWMODEM TWDEMOBBS LOOPSCRIPT TWLINE
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWDEMOBBS=$4 LOOP=$5 TWLINE=$6
. "$(dirname "$0")/lib.sh"

d=$(new_dir calls)
"$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default \
  --set CarrierWait=3 --set HangUpRings=2 --set RingLength=1 --set RingDelay=200 \
  "$d/TARNWICK.CFG"

scripted_modem "$d" modem.log -t auto --port-file modem.port -r 9600
port=$(modem_port "$d/modem.port") || fail "the modem wrote no port"

start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP"
wait_for "Ready On Com1" 5 || fail "the switch did not come up: $(screen)"

log() { cat "$d"/*.TWK 2>/dev/null | iconv -f CP437 -t UTF-8; }  # the log is in CP437
wait_log() {  # TEXT SECONDS
  n=$(( $2 * 10 ))
  while [ $n -gt 0 ]; do log | grep -qF -- "$1" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}

# The caller: a TCP connection to the modem, read into a file.
exec 3<> "/dev/tcp/127.0.0.1/$port" || fail "cannot call the modem"
cat <&3 > "$d/caller.txt" &
reader=$!
got() {  # TEXT SECONDS
  n=$(( $2 * 10 ))
  while [ $n -gt 0 ]; do grep -qF -- "$1" "$d/caller.txt" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
got "TWK v1.6" 15 && pass "data: the caller got the banner" || fail "data: no banner: $(cat -v "$d/caller.txt")"
got "Welcome to the Tarnwick demo BBS. You are connected at 9600 bps." 15 &&
  pass "data: the BBS greets the caller with its speed" || fail "data: no greeting: $(cat -v "$d/caller.txt")"
printf 'hi there\r\n' >&3
got "You said: hi there" 10 && pass "data: the BBS talks to the caller" || fail "data: no echo"
wait "$reader" 2>/dev/null  # the BBS ends, twline drops DTR: the connection closes
exec 3>&-
wait_log "═} Returning From BBS At" 15 && pass "data: the switch is back and logged it" ||
  fail "data: no return logged: $(log)"
log | grep -qF "√ Modem Connect At 9600bps" && pass "data: logged at 9600" || fail "data: $(log)"
grep -q "command ATA" "$d/modem.log" && pass "data: answered" || fail "data: no ATA"

# A voice caller: rung through, then hung up; the switch goes back to waiting.
echo voice >&7
wait_log "Voice Caller Detected" 20 && pass "voice: classified" || fail "voice: $(log)"
wait_log "Notification Failed" 20 && pass "voice: rung through" || fail "voice: not rung: $(log)"
set_up_again() {  # the init string after the voice call's answer
  sed -n '/voice caller rings/,$p' "$d/modem.log" | grep -q "command ATQ0V1X4M0"
}
n=100; while [ $n -gt 0 ] && ! set_up_again; do sleep 0.1; n=$((n - 1)); done
set_up_again && pass "voice: hung up and the modem set up again" ||
  fail "voice: $(tail -n 5 "$d/modem.log")"

key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "the loop ends on Alt-X" || fail "loop exit $code: $(screen)"
modes_restored "$d" && pass "terminal restored" || fail "terminal modes changed"


# Codes that meet: at 19200 bps with modifier 20 a caller at 38400 ends with 25, which is the
# local logon's code too. The loop goes by the switch's record and runs the BBS on the line
# for the caller, not a local logon on the console.
stop_scripted_modem
d=$(new_dir codes-meet)
"$TWCONFIG" --set BaudRate=19200 --set ExitCodeModifier=20 --set SaverIndex=default \
  --set CarrierWait=3 "$d/TARNWICK.CFG" 2> /dev/null
scripted_modem "$d" modem.log -t auto --port-file modem.port -r 38400
port=$(modem_port "$d/modem.port") || fail "codes meet: the modem wrote no port"
start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP"
wait_for "Ready On Com1" 5 || fail "codes meet: the switch did not come up: $(screen)"
exec 3<> "/dev/tcp/127.0.0.1/$port" || fail "codes meet: cannot call the modem"
cat <&3 > "$d/caller.txt" &
reader=$!
got "You are connected at 38400 bps." 20 &&
  pass "codes meet: exit 25 runs the BBS for the caller at 38400" ||
  fail "codes meet: no greeting: $(cat -v "$d/caller.txt"); $(screen)"
printf 'bye\r\n' >&3
exec 3>&-
wait "$reader" 2>/dev/null
wait_for "Ready On Com1" 15 || fail "codes meet: the switch did not come back: $(screen)"
key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "codes meet: the loop ends on Alt-X" || fail "codes meet: loop exit $code: $(screen)"
stop_scripted_modem

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
