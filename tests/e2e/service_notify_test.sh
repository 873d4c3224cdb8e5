#!/bin/bash
# The service manager's notify protocol end to end, with a notify socket of the test's own
# (notify_listener.py) in place of systemd's: twmodem on an abstract address and the real
# switch behind it on a path. Each says READY=1 once it serves (the switch after its init
# string reached the modem), the switch says where it stands (waiting, in a call at 9600 bps,
# line lost), both send WATCHDOG=1 at least every half WATCHDOG_USEC, none while stopped with
# SIGSTOP (so systemd would restart them), and the switch handing its call over turns the
# keep-alive off and waits for the manager to take that in (BARRIER=1).
#   service_notify_test.sh TARNWICK TWCONFIG TWMODEM LISTENER
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 LISTENER=$4
. "$(dirname "$0")/lib.sh"

# listen ADDRESS LOG: the test's notify socket, back once it listens.
listen() {
  python3 "$LISTENER" "$1" "$2" &
  PIDS="$PIDS $!"
  until_true 10 grep -qx listening "$2"
}
now() { date +%s.%N | cut -c1-14; }
# first LOG MESSAGE [FROM]: the time of the first message that starts with MESSAGE (at the
# wall time FROM or later), or nothing.
first() {
  awk -v m="$2" -v after="${3:-0}" '$1 >= after && index(substr($0, index($0, " ") + 1), m) == 1 {
    print $1; exit }' "$1"
}
has() { [ -n "$(first "$@")" ]; }
# at_least N LOG MESSAGE FROM: LOG holds N such messages at FROM or later.
at_least() { [ "$(count "$2" "$3" "$4" 9999999999)" -ge "$1" ]; }
# count LOG MESSAGE FROM TO: how many messages start with MESSAGE in FROM..TO.
count() {
  awk -v m="$2" -v from="$3" -v to="$4" '$1 >= from && $1 <= to &&
    index(substr($0, index($0, " ") + 1), m) == 1 { n++ } END { print n + 0 }' "$1"
}
# longest_gap LOG MESSAGE FROM TO: the longest time in ms between two such messages.
longest_gap() {
  awk -v m="$2" -v from="$3" -v to="$4" '$1 >= from && $1 <= to &&
    index(substr($0, index($0, " ") + 1), m) == 1 {
      if (last != "" && $1 - last > max) max = $1 - last; last = $1 }
    END { printf "%d\n", max * 1000 }' "$1"
}
# stopped_is_silent NAME PID LOG: stopped for two seconds (the window measured), the
# process sends no keep-alive; once continued, it sends them again.
stopped_is_silent() {
  kill -STOP "$2"
  from=$(now)
  sleep 2
  to=$(now)
  kill -CONT "$2"
  sent=$(count "$3" WATCHDOG=1 "$(echo "$from + 0.05" | bc)" "$to")
  [ "$sent" = 0 ] && pass "$1 stopped with SIGSTOP sends no keep-alive" ||
    fail "$1 sent $sent keep-alives while stopped"
  until_true 5 has "$3" WATCHDOG=1 "$to" && pass "$1 continued sends them again" ||
    fail "$1 sent no keep-alive after SIGCONT"
}

# The modem, on an abstract address, with a limit of 1.5 s: a keep-alive every 0.5 s.
mdir=$(new_dir modem)
listen "@tw-e2e-$$-modem" "$mdir/notify" || fail "the modem's listener did not start"
(cd "$mdir" && NOTIFY_SOCKET="@tw-e2e-$$-modem" WATCHDOG_USEC=1500000 exec "$TWMODEM" -l 1 -t 0 \
   < /dev/null 2> modem.log) &
modem=$!
PIDS="$PIDS $modem"
until_true 10 has "$mdir/notify" READY=1 && [ -S "$mdir/COM1" ] &&
  pass "twmodem: READY=1 with its line listening" || fail "twmodem: no READY=1: $(cat "$mdir/notify")"
ready=$(first "$mdir/notify" READY=1)
until_true 10 at_least 8 "$mdir/notify" WATCHDOG=1 "$ready" ||
  fail "twmodem: too few keep-alives: $(cat "$mdir/notify")"
gap=$(longest_gap "$mdir/notify" WATCHDOG=1 "$ready" 9999999999)
[ "$gap" -le 750 ] && pass "twmodem: a keep-alive at least every half WATCHDOG_USEC (${gap} ms)" ||
  fail "twmodem: keep-alives ${gap} ms apart"
stopped_is_silent twmodem "$modem" "$mdir/notify"
kill "$modem"

# The switch behind the modem, on a path, with a limit of 3 s.
node=$(new_dir node)
"$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default "$node/TARNWICK.CFG"
scripted_modem "$node" modem.log -t auto --port-file modem.port -r 9600
port=$(modem_port "$node/modem.port") || fail "the modem wrote no port"
listen "$node/notify.sock" "$node/notify" || fail "the switch's listener did not start"
run_switch() {
  (cd "$node" && NOTIFY_SOCKET="$node/notify.sock" WATCHDOG_USEC=3000000 exec "$TARNWICK" \
     < /dev/null > switch.out 2>&1) &
  switch=$!
}
run_switch
until_true 10 has "$node/notify" READY=1 && pass "the switch: READY=1" ||
  fail "the switch: no READY=1: $(cat "$node/notify") $(cat "$node/switch.out")"
grep -q "ATQ0V1X4M0" "$node/modem.log" && pass "the init string had reached the modem by then" ||
  fail "READY=1 before the init string: $(cat "$node/modem.log")"
waiting=$(first "$node/notify" "STATUS=waiting since ")
ready=$(first "$node/notify" READY=1)
[ -n "$waiting" ] && pass "STATUS=waiting" || fail "no STATUS=waiting: $(cat "$node/notify")"
until_true 10 at_least 5 "$node/notify" WATCHDOG=1 "$ready" ||
  fail "the switch: too few keep-alives: $(cat "$node/notify")"
gap=$(longest_gap "$node/notify" WATCHDOG=1 "$ready" 9999999999)
[ "$gap" -le 1500 ] &&
  pass "the switch: a keep-alive at least every half WATCHDOG_USEC (${gap} ms)" ||
  fail "the switch: keep-alives ${gap} ms apart"
has "$node/notify" "WATCHDOG=1|WATCHDOG_USEC=3000000" &&
  pass "its first keep-alive sets the limit again" || fail "no limit set: $(cat "$node/notify")"
stopped_is_silent "the switch" "$switch" "$node/notify"

# A caller: in a call at the modem's rate, the keep-alive off, then the switch's exit code.
exec 3<> "/dev/tcp/127.0.0.1/$port" || fail "cannot call the modem"
until_true 20 has "$node/notify" "STATUS=in a call at 9600 bps since " &&
  pass "STATUS=in a call at 9600 bps" || fail "no call status: $(cat "$node/notify")"
wait "$switch"
code=$?
call=$(first "$node/notify" "STATUS=in a call")
off=$(first "$node/notify" "WATCHDOG_USEC=0" "$call")
[ "$code" = 23 ] && [ -n "$off" ] && has "$node/notify" BARRIER=1 "$off" &&
  pass "handing the call over: WATCHDOG_USEC=0, a barrier, exit 23" ||
  fail "hand-over: exit $code; $(cat "$node/notify")"
exec 3>&-

# The next switch, and the modem gone: line lost, with its time.
run_switch
until_true 10 has "$node/notify" READY=1 "$off" || fail "the second switch: no READY=1"
stop_scripted_modem
until_true 10 has "$node/notify" "STATUS=line lost since " && pass "STATUS=line lost since HH:MM" ||
  fail "no line lost status: $(cat "$node/notify" "$node/switch.out")"
kill "$switch"
wait "$switch"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
