#!/bin/bash
# The errors that stop the switch before it runs, on the real machine, headless as under a
# supervisor: each ends with its own code (251 configuration, 252 line unopenable, 253 line
# held, 254 bad option), says why in one line on standard error and prints nothing else.
# Then the loop script with the real switch through a sequence of such faults, each cleared
# while the loop waits: the waits it takes (1, 2, 4, 8, 10 s) are measured between the end
# of one switch and the start of the next.
#
#   exit_codes_test.sh TARNWICK TWCONFIG LOOP_SCRIPT
. "$(dirname "$0")/lib.sh"
TARNWICK=$1 TWCONFIG=$2 LOOP=$3

# hold_flock PATH: a program that holds flock() on PATH (as picocom does) until killed.
hold_flock() {
  python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
fcntl.flock(fd, fcntl.LOCK_EX)
open(sys.argv[1] + ".held", "w").close()
time.sleep(60)' "$1" &
  HOLDER=$!
  PIDS="$PIDS $HOLDER"
  until_true 5 test -e "$1.held"
}

# busy_server PATH: a serial server on the socket PATH whose line another client has: it
# answers every client with its busy notice and hangs up.
busy_server() {
  python3 -c 'import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1]); s.listen(4)
while True:
    c, _ = s.accept()
    c.sendall(b"BUSY: the line is held by 4711 (twline)\r\n")
    c.close()' "$1" &
  PIDS="$PIDS $!"
  until_true 5 test -S "$1"
}

# A pseudo-terminal pair: DIR/dev the switch's end.
pty_pair() {
  socat pty,raw,echo=0,link="$1/dev" pty,raw,echo=0,link="$1/far" 2> /dev/null &
  PIDS="$PIDS $!"
  until_true 5 test -e "$1/far"
}

# run_case NAME CODE STDERR_PATTERN [ARG...]: the switch in $d, headless, ends with CODE
# within 2 s, its standard error one line matching the pattern, standard output empty.
run_case() {
  name=$1 want=$2 pattern=$3; shift 3
  start_ms=$(date +%s%3N)
  (cd "$d" && timeout 10 "$TARNWICK" "$@" < /dev/null > out.txt 2> err.txt); code=$?
  took=$(( $(date +%s%3N) - start_ms ))
  if [ "$code" = "$want" ] && [ "$(wc -l < "$d/err.txt")" = 1 ] && [ ! -s "$d/out.txt" ] &&
     grep -Eq "$pattern" "$d/err.txt" && [ "$took" -lt 2000 ]; then
    pass "$name: $code in $took ms: $(cat "$d/err.txt")"
  else
    fail "$name: exit $code in $took ms, stdout: $(cat -v "$d/out.txt"), stderr: $(cat "$d/err.txt")"
  fi
}

d=$(new_dir no-config)
run_case "no TARNWICK.CFG" 251 "^tarnwick: the configuration cannot be read: TARNWICK.CFG: file not found \(in /"
d=$(new_dir unreadable-config)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG" && chmod 000 "$d/TARNWICK.CFG"
if [ -r "$d/TARNWICK.CFG" ]; then
  echo "skip: an unreadable TARNWICK.CFG (root reads it anyway)"
else
  run_case "TARNWICK.CFG unreadable" 251 "TARNWICK.CFG: access denied"
fi
d=$(new_dir no-device)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
ln -s /dev/ttyUSB97 "$d/COM1"
run_case "a USB modem not plugged in" 252 "^tarnwick: the line cannot be opened: \./COM1 -> /dev/ttyUSB97: no such device$"
d=$(new_dir dead-socket)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$d/COM1"
run_case "a virtual modem not up" 252 "^tarnwick: the line cannot be opened: \./COM1: nothing answers on the socket"
d=$(new_dir held-tty)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
pty_pair "$d"
ln -s "$(readlink -f "$d/dev")" "$d/COM1"
hold_flock "$d/COM1"
run_case "a tty another program holds" 253 "^tarnwick: the line is held by another program: \./COM1 is in use by process [0-9]+ \(python3\)"
stop_all
d=$(new_dir busy-server)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
printf 'state=in-call\ndetail=twline has it\n' > "$d/TARNWICK.STA"
busy_server "$d/COM1"
run_case "a serial server whose line is held" 253 "^tarnwick: the line is held by another program: \./COM1: the line is held by 4711 \(twline\)$"
[ "$(cat "$d/TARNWICK.STA")" = "$(printf 'state=in-call\ndetail=twline has it')" ] &&
  pass "a line held leaves TARNWICK.STA as it was" || fail "TARNWICK.STA changed: $(cat "$d/TARNWICK.STA")"
stop_all
d=$(new_dir bad-option)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
ln -s /dev/ttyUSB97 "$d/COM1"
run_case "a misspelt option" 254 '^tarnwick: unknown option "--modem-chek"' --modem-chek 5
[ "$(ls "$d")" = "$(printf 'COM1\nTARNWICK.CFG\nerr.txt\nout.txt')" ] &&
  pass "a bad option touches no file" || fail "a bad option left files: $(ls "$d")"

# --- the loop with the real switch: each fault waited for with the back-off, then cleared ---
d=$(new_dir loop)
# The switch as the loop starts it, with its start and its end (and exit code) timed.
cat > "$d/timed-tarnwick" <<EOF
#!/bin/sh
echo "start \$(date +%s%3N)" >> times
"$TARNWICK" "\$@"
code=\$?
echo "end \$(date +%s%3N) \$code" >> times
exit \$code
EOF
chmod +x "$d/timed-tarnwick"
# The codes and the port given, so the loop starts the switch without reading TARNWICK.CFG
# (and the switch itself finds it missing).
(cd "$d" && exec env TARNWICK=./timed-tarnwick TWCONFIG="$TWCONFIG" BBS=true SPEED_CODE=6 \
   MODIFIER=20 PORT=1 sh "$LOOP" < /dev/null > loop.out 2>&1) &
LOOP_PID=$!
PIDS="$PIDS $LOOP_PID"
ends_at_least() { [ "$(grep -c '^end' "$d/times" 2>/dev/null)" -ge "$1" ] 2>/dev/null; }
starts_at_least() { [ "$(grep -c '^start' "$d/times" 2>/dev/null)" -ge "$1" ] 2>/dev/null; }
after_end() { until_true 15 ends_at_least "$1" || fail "switch $1 did not end"; }
after_end 1   # 251: no configuration
"$TWCONFIG" --set SaverIndex=default --set ExitCodeModifier=20 --set BaudRate=57600 "$d/TARNWICK.CFG"
ln -s /dev/ttyUSB97 "$d/COM1"
after_end 2   # 252: the device is missing
pty_pair "$d"
rm "$d/COM1" && ln -s "$(readlink -f "$d/dev")" "$d/COM1"
hold_flock "$d/COM1"
after_end 3   # 253: another program has it
kill "$HOLDER"
until_true 15 grep -q "^state=waiting" "$d/TARNWICK.STA" 2>/dev/null ||
  fail "the switch did not come up once the line was free: $(cat "$d/loop.out")"
kill -TERM "$(sed -n 's/^pid=//p' "$d/TARNWICK.STA")"
after_end 4   # ended by SIGTERM
rm -f "$d/TARNWICK.DAT" && mkdir "$d/TARNWICK.DAT"
after_end 5   # file error 5: TARNWICK.DAT cannot be written
rmdir "$d/TARNWICK.DAT"
until_true 15 starts_at_least 6 || fail "no sixth start"
# The sixth switch, left by its loop, is ended by its own parent's pid: other tests may run
# switches of the same build at the same time.
timed=$(pgrep -P "$LOOP_PID" -f timed-tarnwick)
kill "$LOOP_PID"; wait "$LOOP_PID" 2>/dev/null
[ -n "$timed" ] && until_true 10 pkill -TERM -P "$timed" -xf "$TARNWICK"

# The waits: from each end to the next start.
awk '/^end/ { end = $2; code = $3 } /^start/ && end { printf "%s %d\n", code, $2 - end; end = 0 }' \
  "$d/times" > "$d/waits"
want="251 1
252 2
253 4
143 8
5 10"
got=$(awk '{ printf "%s %d\n", $1, ($2 + 500) / 1000 }' "$d/waits")
if [ "$got" = "$want" ]; then
  pass "the loop's waits after 251, 252, 253, SIGTERM, file error 5 (ms): $(awk '{ printf "%s:%s ", $1, $2 }' "$d/waits")"
else
  fail "the loop's waits: want $(echo $want), got $(echo $got); loop said: $(cat "$d/loop.out")"
fi
for said in "cannot read its configuration (code 251)" "cannot open its line (code 252)" \
            "another program holds the line (code 253)" "ended by SIGTERM (code 143)" \
            "file error 5 (access denied)"; do
  grep -qF "$said" "$d/loop.out" && pass "the loop says: $said" || fail "the loop never said: $said"
done

# Headless, the log's entries reach the loop's output (the journal) in UTF-8, and no copy of
# the screen does.
grep -q "Tarnwick v1\.6 .* At [0-9][0-9]:[0-9][0-9]" "$d/loop.out" && iconv -f UTF-8 -t UTF-8 "$d/loop.out" > /dev/null &&
  pass "the log's entries in the loop's output, in UTF-8: $(grep -m1 "Tarnwick v1\.6" "$d/loop.out")" ||
  fail "no log entries in the loop's output: $(cat "$d/loop.out")"
[ "$(grep -c '^ *$' "$d/loop.out")" -lt 3 ] && pass "and no blank screen rows" ||
  fail "screen copies in the loop's output: $(cat -A "$d/loop.out" | head -40)"

# An unknown option: the loop says so and waits, it does not run without it or stop.
d=$(new_dir loop-option)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
echo "TARNWICK_ARGS=--modem-chek" > "$d/tarnwick-loop.conf"
(cd "$d" && exec env TARNWICK="$TARNWICK" TWCONFIG="$TWCONFIG" sh "$LOOP" < /dev/null > loop.out 2>&1) &
LOOP_PID=$!
until_true 10 grep -q "in 2 s" "$d/loop.out"
kill "$LOOP_PID"; wait "$LOOP_PID" 2>/dev/null
grep -qF "an option it does not know (code 254); starting the switch again in 1 s" "$d/loop.out" &&
  pass "the loop on a bad option: waits and tries again" || fail "the loop on 254: $(cat "$d/loop.out")"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
