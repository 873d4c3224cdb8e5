#!/bin/bash
# Floods against the real switch, headless, its modem the virtual one:
#  - a serial server that sends data without end and never agrees to Com Port Control. At
#    start the switch ends with 252 (the line cannot be opened) and says why; when a lost
#    line comes back onto it, the switch keeps trying until the server is good again, and
#    answers the next caller. Either way its peak memory stays near that of the same switch
#    on a good line, and it never hangs.
#  - thousands of TCP connections opened and closed against the modem's caller port while
#    the switch waits: a real caller during the flood and after it hears the switch's
#    banner within seconds, the flood rings nothing (no voice caller, no ring-through), and
#    the modem's peak memory stays near what it was before.
#  - callers from 4,200 addresses of this machine under a limit of two calls a minute: the
#    limit still holds for each address after its table is full.
# Each answer time and peak is printed.
#   floods_test.sh TARNWICK TWCONFIG TWMODEM
TARNWICK=$(realpath "$1") TWCONFIG=$(realpath "$2") TWMODEM=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"

BANNER="TWK v1.6"
INIT="command ATQ0V1X4M0"
# How far above a program's own footprint a flood may take its peak memory (KiB). Holding
# what a flood sends would cost tens of megabytes; the bound leaves room for a sanitizer.
SLACK_KB=16384

hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }  # PID: its peak memory so far
# peak_run FILE COMMAND...: runs the command; its exit status, and its peak memory (KiB)
# written to FILE, by GNU time (a wrapper that forks from a small process; an interpreter's
# fork would lend the command its own size). Without GNU time, FILE is left empty.
peak_run() {
  out=$1; shift
  if [ -x /usr/bin/time ] && /usr/bin/time -f %M true > /dev/null 2>&1; then
    /usr/bin/time -f %M -o "$out" "$@"
  else
    : > "$out"; "$@"
  fi
}
count_in() { grep -c -- "$2" "$1" 2>/dev/null; }  # FILE TEXT: lines that hold it
at_least() { [ "$(count_in "$1" "$2")" -ge "$3" ]; }  # FILE TEXT N
call() { python3 "$HERE/telnet_caller.py" "$1" "$BANNER" 5; }  # PORT: prints the answer ms
log_has() { daily_log . | grep -qaF -- "$1"; }
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# A serial server that floods --------------------------------------------------------------
d=$(new_dir rfc2217-flood)
cd "$d" || exit 1
"$TWCONFIG" --set SaverIndex=default --set CarrierWait=3 --set RingLength=1 --set RingDelay=200 \
  TARNWICK.CFG
mkdir modem
(cd modem && exec "$TWMODEM" -l 1 -t auto --port-file port < /dev/null 2> ../modem.log) &
MODEM_PID=$!
port=$(modem_port modem/port) || fail "flood: the modem wrote no port"
until_true 5 test -S modem/COM1 || fail "flood: the modem serves no line"
# Its first and third connections flood; the others reach the modem.
python3 "$HERE/flooding_server.py" server.port modem/COM1 flood,proxy,flood,proxy server.log &
SERVER=$!
PIDS="$PIDS $SERVER"
until_true 5 test -s server.port || fail "flood: the server wrote no port"
echo "rfc2217://127.0.0.1:$(cat server.port)" > COM1

began=$(date +%s%N)
peak_run peak.at-open timeout 20 "$TARNWICK" < /dev/null > out.at-open 2>&1; code=$?
took=$(ms_since "$began")
[ "$code" = 252 ] && [ "$took" -lt 8000 ] &&
  pass "flood at open: exit 252 after ${took} ms" || fail "flood at open: exit $code after ${took} ms"
grep -qF "the line cannot be opened: rfc2217://127.0.0.1:$(cat server.port): the server sent more than 64 KiB before agreeing to Com Port Control" out.at-open &&
  pass "flood at open: the reason said" || fail "flood at open: $(cat -v out.at-open)"
sent=$(awk '$1 == 1 { print $3 }' server.log)
[ "${sent:-0}" -gt 65536 ] && pass "flood at open: the server sent $sent bytes" ||
  fail "flood at open: the server log: $(cat server.log)"

# Started again, on the server's good connection; then that connection is cut, and the
# switch's first reopen meets the flood.
"$TARNWICK" < /dev/null > out.txt 2>&1 &
SWITCH=$!
PIDS="$SWITCH $PIDS"
until_true 10 at_least modem.log "$INIT" 1 && pass "flood: the switch up on a good connection" ||
  fail "flood: not up: $(cat -v out.txt)"
sleep 1
good_kb=$(hwm_kb "$SWITCH")
kill -USR1 "$SERVER"
cut=$(date +%s%N)
until_true 10 log_has "Line Lost On Com1" || fail "flood: the cut not seen: $(daily_log .)"
# Tried again a second after the loss (the flood), then two seconds after that.
until_true 20 log_has "Line Back On Com1"
back=$(ms_since "$cut")
log_has "Line Back On Com1" && [ "$back" -lt 11000 ] &&
  pass "flood on reopen: the line is back ${back} ms after the cut" ||
  fail "flood on reopen: after ${back} ms: $(daily_log .) $(cat server.log)"
grep -q "^3 flood " server.log && pass "flood on reopen: a reopen met the flood" ||
  fail "flood on reopen: the server log: $(cat server.log)"
until_true 5 at_least modem.log "$INIT" 2 || fail "flood on reopen: no init string again"
kill -0 "$SWITCH" 2>/dev/null && reopen_kb=$(hwm_kb "$SWITCH") || fail "flood on reopen: the switch ended"
if ms=$(call "$port"); then
  pass "flood: a caller after it hears the banner in $ms ms"
else
  fail "flood: the caller after it heard $ms"
fi
at_open_kb=$(tail -n 1 peak.at-open)
echo "the switch's peak memory (KiB): on a good line $good_kb, flood at open ${at_open_kb:-?}," \
  "after a flood on reopen ${reopen_kb:-?}"
[ "${reopen_kb:-999999}" -lt $((good_kb + SLACK_KB)) ] &&
  pass "flood on reopen: the switch's memory stays bounded" || fail "flood on reopen: the switch's memory grew"
if [ -z "$at_open_kb" ]; then
  echo "skip: the peak memory of the flood at open (no GNU time)"
elif [ "$at_open_kb" -lt $((good_kb + SLACK_KB)) ]; then
  pass "flood at open: the switch's memory stays bounded"
else
  fail "flood at open: the switch's memory grew"
fi
kill -TERM "$SWITCH"; wait "$SWITCH"; code=$?
[ "$code" = 143 ] && pass "flood: the switch ends on SIGTERM" || fail "flood: exit $code"
stop_all
kill "$MODEM_PID"; wait "$MODEM_PID" 2>/dev/null; MODEM_PID=

# Connect-and-close flood on the caller port ----------------------------------------------
d=$(new_dir connect-flood)
cd "$d" || exit 1
"$TWCONFIG" --set SaverIndex=default --set CarrierWait=3 --set RingLength=1 --set RingDelay=200 \
  TARNWICK.CFG
# A sanitizer build holds freed memory back (its quarantine), which would read as the modem's
# growth: it holds none here, so the peak is what the modem keeps. A plain build ignores it.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" \
  scripted_modem "$d" modem.log -t auto --port-file modem.port
port=$(modem_port modem.port) || fail "connect flood: the modem wrote no port"
"$TARNWICK" < /dev/null > out.txt 2>&1 &
SWITCH=$!
PIDS="$SWITCH"
until_true 10 at_least modem.log "$INIT" 1 || fail "connect flood: the switch not up: $(cat -v out.txt)"
before_kb=$(hwm_kb "$MODEM_PID")
python3 "$HERE/connect_flood.py" "$port" 3000 flood.started flood.stop > flood.count &
FLOOD=$!
PIDS="$PIDS $FLOOD"
until_true 10 test -e flood.started || fail "connect flood: it did not start"
if ms=$(call "$port"); then
  kill -0 "$FLOOD" 2>/dev/null && pass "connect flood: a caller during it hears the banner in $ms ms" ||
    fail "connect flood: the flood was over before the caller was answered"
else
  fail "connect flood: the caller during it heard $ms: $(grep -E " rings$|busy" modem.log | head -5)"
fi
touch flood.stop
until_true 30 sh -c "! kill -0 $FLOOD 2>/dev/null" || fail "connect flood: it does not end"
made=$(cat flood.count)
[ "${made:-0}" -ge 3000 ] && pass "connect flood: $made connections" || fail "connect flood: only ${made:-0}"
until_true 15 at_least modem.log "$INIT" 2 || fail "connect flood: the modem not set up after the call"
if ms=$(call "$port"); then
  pass "connect flood: a caller after it hears the banner in $ms ms"
else
  fail "connect flood: the caller after it heard $ms"
fi
after_kb=$(hwm_kb "$MODEM_PID")
echo "the modem's peak memory (KiB): before the flood $before_kb, after it $after_kb"
[ "$after_kb" -lt $((before_kb + SLACK_KB)) ] && pass "connect flood: the modem's memory stays bounded" ||
  fail "connect flood: the modem's memory grew"
rings=$(count_in modem.log " rings$")
[ "$rings" = 2 ] && pass "connect flood: only the two callers rang" ||
  fail "connect flood: $rings rings: $(grep " rings$" modem.log | head)"
until_true 10 at_least modem.log "$INIT" 3
log=$(daily_log .)
[ "$(echo "$log" | grep -c "Ring Detected")" = 2 ] && pass "connect flood: the switch saw two rings" ||
  fail "connect flood: the log: $log"
echo "$log" | grep -qE "Voice Caller|Notification" && fail "connect flood: rang the operator: $log" ||
  pass "connect flood: no voice caller, nobody rung through"
kill -TERM "$SWITCH"; wait "$SWITCH"; code=$?
[ "$code" = 143 ] && pass "connect flood: the switch ends on SIGTERM" || fail "connect flood: exit $code"
stop_all
stop_scripted_modem

# The per-address call limit after a flood of addresses: the modem remembers the last
# minute's calls of 4096 addresses; the rest of 4,200 callers from distinct addresses hear
# BUSY, one of the flood's addresses is taken once more (twice in all under -m 2) and then
# hears BUSY, and a new address hears BUSY while the table is full (never let through
# uncounted).
mkdir -p "$E2E_ROOT/limit" && cd "$E2E_ROOT/limit" || exit 1
"$TWMODEM" -l 1 -t auto --port-file port -m 2 --limit-loopback < /dev/null 2> modem.log &
MODEM_PID=$!
port=$(modem_port port) || fail "call limit: the modem wrote no port"
got=$(python3 "$HERE/address_flood.py" "$port" 4200)
[ "$got" = "flood 4096 old TBBBBB new BBBBBB" ] &&
  pass "call limit: $got (4,200 addresses, then an old and a new one six times each)" ||
  fail "call limit: $got, wanted \"flood 4096 old TBBBBB new BBBBBB\": $(tail -n 3 modem.log)"
kill "$MODEM_PID"; wait "$MODEM_PID" 2>/dev/null; MODEM_PID=

cd / || exit 1
[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
