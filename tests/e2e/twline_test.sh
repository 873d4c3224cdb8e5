#!/bin/bash
# A line for any terminal program, end to end with programs nobody here wrote. A TCP caller
# runs rz behind socat; it dials the virtual modem, the real switch answers it and ends with
# the caller's code, and `twline -- sz FILE` sends a file holding every byte value over the
# line: the caller's copy must be the same, and the call must be hung up after sz (the
# caller's socket closes). Then the same through the operator's loop; then the caller hangs
# up in the middle of a session and the program under twline must get SIGHUP within a
# second; agetty gives the caller a login prompt and its login takes the terminal; then the
# line fails before any call (the modem, or a pseudo-terminal's far end,
# goes) and twline must hang the program up and end by itself; then a break both ways
# through an emulator's null-modem port, strangers at the emulator's TCP end, and a flood of
# breaks; then twline's own exits, on a pseudo-terminal line from socat.
#   twline_test.sh TARNWICK TWCONFIG TWMODEM TWLINE LOOPSCRIPT
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWLINE=$4 LOOP=$5
. "$(dirname "$0")/lib.sh"

for p in rz sz socat; do
  command -v "$p" > /dev/null || { echo "skip: $p is not installed"; exit 0; }
done

now_ms() { date +%s%3N; }

# until_true SECONDS COMMAND...: polls COMMAND every 0.1 s.

# A file of 384 KiB: every byte value many times over, then random bytes.
payload=$E2E_ROOT/payload.bin
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 512)' > "$payload"
head -c 262144 /dev/urandom >> "$payload"

# The caller's program: rz, then the time it ended (into ../rz.end).
rz_then_time=$E2E_ROOT/rz-then-time.sh
printf '#!/bin/sh\nrz -y\ns=$?\ndate +%%s%%3N > ../rz.end\nexit $s\n' > "$rz_then_time"
chmod +x "$rz_then_time"

# line DIR [FRAMING]: a configuration and the virtual modem (9600; raw TCP callers, or
# telnet ones with FRAMING "telnet") on DIR/COM1.
line() {
  "$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default \
    --set CarrierWait=3 "$1/TARNWICK.CFG"
  port=$(tcp_port "$E2E_N")
  raw=--raw-tcp
  [ "${2:-}" = telnet ] && raw=
  (cd "$1" && exec "$TWMODEM" -l 1 -t "$port" -r 9600 $raw < /dev/null 2> modem.log) &
  MODEM_PID=$!
  until_true 5 test -S "$1/COM1" || fail "the modem did not start: $(cat "$1/modem.log")"
}
stop_line() { kill "$MODEM_PID" 2>/dev/null; wait "$MODEM_PID" 2>/dev/null; MODEM_PID=; }

# rz_caller DIR [HOW]: dials in with rz; receives into DIR/caller. HOW is how rz reaches the
# modem: "socat" (plain TCP), "telnet" (the telnet client, 8-bit, as a network virtual
# terminal) or "telnet-binary" (the telnet client asking for BINARY both ways, from its
# .telnetrc).
rz_caller() {
  mkdir -p "$1/caller"
  case "${2:-socat}" in
    socat) far="TCP:127.0.0.1:$port" ;;
    telnet) far="EXEC:telnet -8 -E 127.0.0.1 $port,pty,raw,echo=0" ;;
    telnet-binary)
      printf '127.0.0.1\n  set binary\n' > "$1/caller/.telnetrc"
      far="EXEC:telnet -8 -E 127.0.0.1 $port,pty,raw,echo=0" ;;
  esac
  (cd "$1/caller" && HOME=$1/caller exec timeout 60 socat "$far" \
    EXEC:"$rz_then_time",pty,raw,echo=0 > ../socat.log 2>&1) &
  CALLER_PID=$!
}
caller_gone() { ! kill -0 "$CALLER_PID" 2>/dev/null; }

# The switch alone, then twline with sz, for each way of calling.
alone() {  # HOW FRAMING
  d=$(new_dir "alone-$1")
  line "$d" "$2"
  start "$d" 80 25 "$TARNWICK"
  wait_for "Ready On Com1" 5 || fail "$1: the switch did not come up: $(screen)"
  rz_caller "$d" "$1"
  code=$(wait_exit "$d" 20)
  [ "$code" = 23 ] && pass "$1: the switch ends with the caller's code" || fail "$1: exit $code"
  t0=$(now_ms)
  (cd "$d" && timeout 60 "$TWLINE" -- sz -q "$payload") > "$d/twline.out" 2>&1
  status=$?
  [ "$status" = 0 ] && pass "$1: twline ends with sz's status" ||
    fail "$1: twline $status: $(cat "$d/twline.out")"
  until_true 5 caller_gone && pass "$1: the call is hung up after sz" ||
    fail "$1: the caller is still connected: $(tail -n 3 "$d/modem.log")"
  # twline took the switch's record over for the call, and says when the call is over.
  grep -qx "state=not-running" "$d/TARNWICK.STA" && grep -qx "detail=the call ended" "$d/TARNWICK.STA" &&
    pass "$1: TARNWICK.STA says the call has ended" || fail "$1: $(cat "$d/TARNWICK.STA")"
  cmp -s "$payload" "$d/caller/payload.bin" && pass "$1: the caller's copy is the same" ||
    fail "$1: copies differ: $(ls -l "$d/caller"; tail -c 300 "$d/socat.log")"
  size=$(stat -c %s "$payload")
  t1=$(cat "$d/rz.end" 2>/dev/null || now_ms)
  # The whole chain: sz, the pseudo-terminal, twline, RFC 2217, twmodem, TCP (telnet), rz;
  # from twline's start to rz's end (the ZMODEM session's close included).
  echo "rate ($1): $size bytes in $((t1 - t0)) ms, $(( size * 1000 / (t1 - t0 + 1) / 1024 )) KiB/s"
  grep -q "dropped" "$d/modem.log" && fail "$1: the modem dropped bytes: $(grep dropped "$d/modem.log")"
  grep -qE "Bad CRC|Garbage|Bad escape" "$d/socat.log" &&
    fail "$1: rz saw damaged data: $(grep -oE "Retry [0-9]+: [A-Za-z ]+" "$d/socat.log" | sort | uniq -c)"
  stop_line
}
alone socat raw
alone telnet telnet
alone telnet-binary telnet

# Through the operator's loop: the BBS is sz, run under twline because ./COM1 is a socket.
d=$(new_dir loop)
line "$d"
printf '#!/bin/sh\nexec sz -q "%s"\n' "$payload" > "$d/bbs.sh"
chmod +x "$d/bbs.sh"
start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=./bbs.sh $LOOP"
wait_for "Ready On Com1" 5 || fail "loop: the switch did not come up: $(screen)"
rz_caller "$d"
until_true 30 caller_gone && pass "loop: the call is hung up after the BBS" ||
  fail "loop: the caller is still connected: $(tail -n 3 "$d/modem.log")"
cmp -s "$payload" "$d/caller/payload.bin" && pass "loop: the caller's copy is the same" ||
  fail "loop: copies differ: $(ls -l "$d/caller")"
wait_for "Ready On Com1" 10 && pass "loop: the switch is back on the line" || fail "loop: $(screen)"
key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "loop: ends on Alt-X" || fail "loop: exit $code: $(screen)"
stop_line

# Carrier loss: the caller hangs up while a program runs under twline.
d=$(new_dir hangup)
line "$d"
start "$d" 80 25 "$TARNWICK"
wait_for "Ready On Com1" 5 || fail "hang-up: the switch did not come up: $(screen)"
socat -u "TCP:127.0.0.1:$port" CREATE:"$d/caller.txt" 2> /dev/null &
caller=$!
code=$(wait_exit "$d" 20)
[ "$code" = 23 ] || fail "hang-up: the switch ended with $code"
(cd "$d" && exec timeout 20 "$TWLINE" -- sh -c 'trap "date +%s%3N > hup; exit 7" HUP; echo session;
  while :; do sleep 0.05; done') > "$d/twline.out" 2>&1 &
twline=$!
until_true 5 grep -q session "$d/caller.txt" || fail "hang-up: the program did not start"
hung=$(now_ms)
kill "$caller"
wait "$twline"
status=$?
[ "$status" = 7 ] && pass "hang-up: twline ends with the program's status" ||
  fail "hang-up: twline $status: $(cat "$d/twline.out")"
if [ -s "$d/hup" ]; then
  late=$(( $(cat "$d/hup") - hung ))
  [ "$late" -lt 1000 ] && pass "hang-up: SIGHUP after $late ms" || fail "hang-up: SIGHUP after $late ms"
else
  fail "hang-up: no SIGHUP"
fi
stop_line

# agetty on the pseudo-terminal as its standard input ("-"), after the switch has answered:
# the caller sees the login prompt, login (which hangs the terminal up and takes it as its
# controlling terminal anew) asks for the password, and the caller's hang-up ends it.
AGETTY=/sbin/agetty
if [ ! -x "$AGETTY" ] || [ ! -x /bin/login ]; then
  echo "skip: agetty: $AGETTY or /bin/login is not installed"
elif [ "$(id -u)" != 0 ]; then
  echo "skip: agetty: it runs only as root"
else
  d=$(new_dir agetty)
  line "$d"
  start "$d" 80 25 "$TARNWICK"
  wait_for "Ready On Com1" 5 || fail "agetty: the switch did not come up: $(screen)"
  mkfifo "$d/keys"
  socat "TCP:127.0.0.1:$port" - < "$d/keys" > "$d/caller.txt" 2> /dev/null &
  caller=$!
  exec 3> "$d/keys"
  code=$(wait_exit "$d" 20)
  [ "$code" = 23 ] || fail "agetty: the switch ended with $code"
  (cd "$d" && exec timeout 30 "$TWLINE" -- "$AGETTY" -L - 9600 vt100) > "$d/twline.out" 2>&1 &
  twline=$!
  until_true 5 grep -q "login: *$" "$d/caller.txt" && pass "agetty: the caller sees the login prompt" ||
    fail "agetty: the caller has $(od -c "$d/caller.txt" | tail -n 4); $(cat "$d/twline.out")"
  printf 'nobody\r' >&3
  until_true 5 grep -q "Password:" "$d/caller.txt" && pass "agetty: login asks for the password" ||
    fail "agetty: the caller has $(tail -c 200 "$d/caller.txt"); $(cat "$d/twline.out")"
  kill "$caller"
  exec 3>&-
  until_true 3 sh -c "! kill -0 $twline 2>/dev/null" || { fail "agetty: twline outlives the hang-up by 3 s"; kill "$twline"; }
  wait "$twline"
  status=$?
  [ "$status" = 129 ] && pass "agetty: the hang-up ends login with SIGHUP" ||
    fail "agetty: twline $status: $(cat "$d/twline.out")"
  stop_line
fi

# line_lost NAME DIR PID: a line that fails with no carrier ever seen on it. The process
# behind the line (PID) goes while a program runs under twline; twline must end within 3 s
# with 125, saying which line was lost, and the program must have had SIGHUP.
line_lost() {
  (cd "$2" && exec timeout 20 "$TWLINE" -- sh -c 'trap "date +%s%3N > hup; exit 7" HUP;
    : > running; while :; do sleep 0.05; done') > "$2/twline.out" 2> "$2/twline.err" &
  twline=$!
  until_true 5 test -e "$2/running" || fail "$1: the program did not start: $(cat "$2/twline.err")"
  lost=$(now_ms)
  kill "$3"
  if until_true 3 sh -c "! kill -0 $twline 2>/dev/null"; then
    pass "$1: twline ends $(( $(now_ms) - lost )) ms after the line went"
  else
    fail "$1: twline still runs 3 s after the line went"
    kill "$twline" 2>/dev/null
  fi
  wait "$twline"
  status=$?
  [ "$status" = 125 ] && grep -q "the line ./COM1 was lost" "$2/twline.err" &&
    pass "$1: exit 125, \"$(cat "$2/twline.err")\"" ||
    fail "$1: twline $status: $(cat "$2/twline.err")"
  [ -s "$2/hup" ] && pass "$1: SIGHUP after $(( $(cat "$2/hup") - lost )) ms" ||
    fail "$1: the program had no SIGHUP"
}
d=$(new_dir lost-modem)
line "$d"
line_lost "lost (modem gone)" "$d" "$MODEM_PID"
wait "$MODEM_PID" 2>/dev/null
MODEM_PID=
d=$(new_dir lost-tty)
socat pty,raw,echo=0,link="$d/COM1" pty,raw,echo=0,link="$d/peer" 2> /dev/null &
tty_far_end=$!
until_true 5 test -e "$d/peer" || fail "lost (tty hung up): no pseudo-terminal pair"
line_lost "lost (tty hung up)" "$d" "$tty_far_end"

# A socket line that another program has: the modem tells the second client who holds it
# and closes; twline says why it gave up.
d=$(new_dir busy)
line "$d" raw
# The holder: twline itself (its PID is the one named), with a program that says it has the
# line and keeps it until told, for 30 s at most.
holds=': > held; n=600; while [ ! -e release ] && [ $n -gt 0 ]; do sleep 0.05; n=$((n - 1)); done'
(cd "$d" && exec "$TWLINE" -- sh -c "$holds") &
holder=$!
until_true 20 test -e "$d/held" || fail "busy: the first twline did not take the line"
(cd "$d" && timeout 20 "$TWLINE" -- true) 2> "$d/err"
got=$?
[ "$got" = 125 ] && grep -q "told BUSY: the line is held by $holder (twline)" "$d/modem.log" &&
  grep -Eq "held by another program: .*held by $holder" "$d/err" &&
  pass "busy: a socket line in use is refused, its holder named" ||
  fail "busy: $got: $(cat "$d/err") $(tail -n 3 "$d/modem.log")"
touch "$d/release"
wait "$holder" 2>/dev/null
stop_line

# A break both ways between a telnet caller and an emulator's null-modem port, with no
# command beside it: the caller's BREAK reaches the DOS side as FF 07 FF 03 in its place
# (twmodem tells it as a break received on the line), the DOS side's break goes out on the
# line (twmodem logs it), and the caller hanging up ends twline.
d=$(new_dir nullmodem-break)
line "$d" telnet
emu_port=$(tcp_port 100)
(cd "$d" && exec timeout 30 "$TWLINE" --tcp-listen "$emu_port" --nullmodem --tcp-wait 20) \
  > "$d/twline.out" 2>&1 &
twline=$!
python3 "$(dirname "$0")/nullmodem_break.py" "$emu_port" "$port" > "$d/emulator.out" 2>&1 &&
  pass "break: a caller's break reaches the DOS side in its place ($(head -n 1 "$d/emulator.out"))" ||
  fail "break: $(cat "$d/emulator.out"; tail -n 5 "$d/modem.log")"
grep -q "BREAK 1" "$d/modem.log" && grep -q "BREAK 0" "$d/modem.log" &&
  pass "break: the DOS side's break went out on the line" || fail "break: $(tail -n 5 "$d/modem.log")"
wait "$twline"
status=$?
[ "$status" = 0 ] && pass "break: twline ends when the caller hangs up" ||
  fail "break: twline $status: $(cat "$d/twline.out")"
stop_line

# The emulator's TCP end is for the command twline starts. With --tcp-listen a stranger who
# connects before the command (another user, or a process of twline's own user that the
# command did not start) is closed on at once, with nothing of the call, and the command still
# gets it; with --tcp a stranger's listener on the port is refused the same way, and the
# command's own listener, once the port is free, gets the call. Each real end must see the
# call's start (FF 03), each stranger nothing.
tcp_end="$(cd "$(dirname "$0")" && pwd)/tcp_end.py"
STRANGER=1500
# (the system's python3: another user may not reach root's own)
as_stranger() { setpriv --reuid=$STRANGER --regid=$STRANGER --clear-groups "$@"; }
# The command: waits for ./go, then is the emulator's end (connect or listen) on the port.
emulator_after_go='until [ -e go ]; do sleep 0.05; done; exec python3 "$0" "$1" "$2" > real.got'
# stranger_case NAME --tcp|--tcp-listen STRANGER-PREFIX [no-command]: with no-command, twline
# runs alone and the real end (this test's user) comes after the stranger.
stranger_case() {
  d=$(new_dir "stranger-$1")
  line "$d" raw
  emu_port=$(tcp_port 102)
  if [ "$2" = --tcp ]; then
    $3 /usr/bin/python3 "$tcp_end" listen "$emu_port" > "$d/stranger.got" 2> "$d/stranger.err" &
    stranger=$!
    until_true 5 grep -q listening "$d/stranger.err" || fail "$1: the stranger does not listen"
    far="--tcp 127.0.0.1:$emu_port" real=listen
  else
    far="--tcp-listen $emu_port" real=connect
  fi
  if [ "${4:-}" = no-command ]; then
    (cd "$d" && exec timeout 30 "$TWLINE" $far --nullmodem --tcp-wait 20) \
      > "$d/twline.out" 2> "$d/twline.err" &
  else
    (cd "$d" && exec timeout 30 "$TWLINE" $far --nullmodem --tcp-wait 20 -- \
      sh -c "$emulator_after_go" "$tcp_end" "$real" "$emu_port") > "$d/twline.out" 2> "$d/twline.err" &
  fi
  twline=$!
  if [ "$2" = --tcp ]; then
    wait "$stranger"  # it took twline's connection, which was closed on it, and went
  else
    $3 /usr/bin/python3 "$tcp_end" connect "$emu_port" > "$d/stranger.got" 2>&1
  fi
  touch "$d/go"
  [ "${4:-}" = no-command ] && (cd "$d" && python3 "$tcp_end" "$real" "$emu_port" > real.got)
  until_true 15 sh -c "! kill -0 $twline 2>/dev/null" || { fail "$1: twline still waits"; kill "$twline"; }
  wait "$twline"
  [ -z "$(cat "$d/stranger.got")" ] && [ "$(cat "$d/real.got" 2>/dev/null)" = ff03 ] &&
    grep -q "refused a connection with 127.0.0.1:[0-9]*" "$d/twline.err" &&
    pass "$1: the stranger is refused, the emulator gets the call ($(head -n 1 "$d/twline.err"))" ||
    fail "$1: the stranger got \"$(cat "$d/stranger.got")\", the emulator \"$(cat "$d/real.got" 2>/dev/null)\": $(cat "$d/twline.err")"
  stop_line
}
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  stranger_case "listen, another user first" --tcp-listen as_stranger
  stranger_case "listen, a process of twline's user first" --tcp-listen ""
  stranger_case "connect, another user's listener" --tcp as_stranger
  stranger_case "listen with no command, another user first" --tcp-listen as_stranger no-command
else
  echo "skip: strangers at the TCP end: needs root and setpriv"
fi

# A caller flooding breaks at an emulator that does not read: twline holds them back as it
# holds bytes, so it grows by no more than its own size at the call's start (one that queued
# every break grew by megabytes a second).
d=$(new_dir break-flood)
line "$d" telnet
emu_port=$(tcp_port 101)
# (Under AddressSanitizer, freed memory is held aside, up to 256 MB, before it is used again:
# a small hold keeps that out of twline's measured size.)
(cd "$d" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=1" exec "$TWLINE" \
  --tcp-listen "$emu_port" --nullmodem --tcp-wait 20) > "$d/twline.out" 2>&1 &
twline=$!  # twline itself, whose size is measured
if python3 "$(dirname "$0")/break_flood.py" "$emu_port" "$port" "$twline" 4 > "$d/flood.out" 2>&1; then
  read -r _ base _ peak _ sent < "$d/flood.out"
  [ "$peak" -le $((base * 2)) ] && [ "$sent" -gt 0 ] &&
    pass "break flood: twline from $base to at most $peak kB, the caller sent $sent bytes" ||
    fail "break flood: twline grew from $base to $peak kB ($sent bytes sent)"
else
  fail "break flood: $(cat "$d/flood.out")"
fi
until_true 10 sh -c "! kill -0 $twline 2>/dev/null" || { fail "break flood: twline outlives the call"; kill "$twline"; }
wait "$twline" 2>/dev/null
stop_line

# twline's own exits, on a line that is a pseudo-terminal pair (a tty with no carrier detect:
# it never hangs up). A table: arguments, wanted status, text wanted on standard error.
d=$(new_dir exits)
socat pty,raw,echo=0,link="$d/COM1" pty,raw,echo=0,link="$d/peer" 2> /dev/null &
SOCAT_PID=$!
until_true 5 test -e "$d/peer" || fail "exits: no pseudo-terminal pair"
cat "$d/peer" > "$d/peer.txt" &
while IFS='|' read -r args want text; do
  (cd "$d" && eval "timeout 20 \"$TWLINE\" $args") > "$d/out" 2> "$d/err"
  got=$?
  [ "$got" = "$want" ] && { [ -z "$text" ] || grep -qF -- "$text" "$d/err"; } && pass "exits: twline $args -> $got" ||
    fail "exits: twline $args -> $got, wanted $want \"$text\": $(cat "$d/err")"
done <<'TABLE'
-- sh -c 'exit 5'|5|
-- sh -c 'kill -TERM $$'|143|
-- /no/such/program|127|cannot run /no/such/program
-l ./nothing -- true|125|./nothing
-l 1|2|no command to run
--bad-option -- true|2|unknown option
--tcp 192.0.2.1:5000 -- true|125|not this machine's loopback
--tcp-listen 192.0.2.1:5000|125|not this machine's loopback
TABLE
(cd "$d" && exec "$TWLINE" -- sh -c "$holds") &
holder=$!
until_true 20 test -e "$d/held" || fail "exits: the first twline did not take the line"
(cd "$d" && timeout 10 "$TWLINE" -- true) 2> "$d/err"
got=$?
[ "$got" = 125 ] && grep -q "in use by process $holder" "$d/err" &&
  pass "exits: a busy line is refused and the holder named" ||
  fail "exits: busy line -> $got: $(cat "$d/err")"
touch "$d/release"
wait "$holder"
(cd "$d" && "$TWLINE" -- sh -c 'printf "through\377\021\023\n"')
until_true 5 grep -qa "through" "$d/peer.txt" &&
  [ "$(od -An -tx1 "$d/peer.txt" | tr -d ' \n')" = "7468726f756768ff11130d0a" ] &&
  pass "exits: output reaches the line, 8-bit, XON and XOFF as data" ||
  fail "exits: the line got $(od -An -tx1 "$d/peer.txt")"
"$TWLINE" --help | grep -q -- "--keep-dtr" && pass "exits: --help" || fail "exits: no help"
kill "$SOCAT_PID" 2>/dev/null

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
