#!/bin/bash
# The real switch under faults: a full disk, SIGTERM and SIGHUP at random moments of a call,
# the terminal shrunk and grown while a saver runs, and TARNWICK.CFG files of random bytes.
# Every way out leaves the terminal restored and the line's DTR up (the virtual modem logs
# "DTR stays on" when the switch closes the port), and TARNWICK.DAT whole.
#   faults_test.sh TARNWICK TWCONFIG TWMODEM
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3
. "$(dirname "$0")/lib.sh"

switch_pid() { pgrep -P "$(tm display -p -t e2e '#{pane_pid}')" | head -1; }
dtr_stays_on() {  # LOG: the switch closed the port and DTR stayed up
  n=100; while [ $n -gt 0 ]; do grep -q "DTR stays on" "$1" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}

# A full disk: a 64 KiB tmpfs, filled before the switch starts. Needs root; skipped otherwise.
state=$(new_dir diskfull-state)
d=$(new_dir diskfull)
if mount -t tmpfs -o size=64k tarnwick-test "$d" 2>/dev/null; then
  "$TWCONFIG" --default "$d/TARNWICK.CFG"
  scripted_modem "$d" "$state/modem.log" -t 0
  dd if=/dev/zero of="$d/FILLER" bs=4k 2>/dev/null
  start "$state" 80 25 "cd $d && $TARNWICK"
  code=$(wait_exit "$state" 15)
  [ "$code" = 101 ] && pass "full disk: exit 101" || fail "full disk: exit $code"
  screen | tr -d '\n' | grep -qE "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\." &&
    pass "full disk: run-time error shown" || fail "full disk: $(screen)"
  modes_restored "$state" && cursor_visible && pass "full disk: terminal restored" ||
    fail "full disk: terminal not restored"
  dtr_stays_on "$state/modem.log" && pass "full disk: port closed, DTR up" ||
    fail "full disk: $(cat "$state/modem.log")"
  stop_scripted_modem
  umount -l "$d"
else
  echo "skip: full disk (cannot mount a tmpfs here)"
fi

# A log entry that does not fit whole: a file size limit (SIGXFSZ ignored, so a write past it
# fails as on a full disk) lets only part of the first entry in. The part is cut off again:
# the log holds its old entries whole and nothing more, and the switch ends with 101.
d=$(new_dir half-entry)
"$TWCONFIG" --set SaverIndex=0 "$d/TARNWICK.CFG"
log="$d/$(date +%m%d%y).TWK"
for i in $(seq 66); do printf '    Old Entry %03d\r\n' "$i"; done > "$log"  # 1056 bytes
truncate -s 1010 "$log"; printf '\r\n' >> "$log"; cp "$log" "$d/old.log"
scripted_modem "$d" "$d/modem.log" -t 0
(cd "$d" && trap '' XFSZ && ulimit -f 1 && exec "$TARNWICK" < /dev/null > out.txt 2>&1); code=$?
stop_scripted_modem
[ "$code" = 101 ] && cmp -s "$log" "$d/old.log" &&
  pass "an entry that does not fit: cut back, exit 101" ||
  fail "an entry that does not fit: exit $code, log $(tail -c 80 "$log" | cat -v)"

# SIGTERM and SIGHUP at random moments of a voice call's answer and ring-through.
RANDOM=$$
for sig in TERM HUP TERM HUP; do
  d=$(new_dir "signal-$sig-$RANDOM")
  "$TWCONFIG" --set SaverIndex=0 --set CarrierWait=2 --set RingLength=1 --set RingDelay=200 \
    "$d/TARNWICK.CFG"
  scripted_modem "$d" "$d/modem.log" -t 0
  start "$d" 80 25 "$TARNWICK"
  wait_for "Ready On Com1" 5 || fail "$sig: not ready: $(screen)"
  echo voice >&7
  delay=$(printf '%d.%02d' $((RANDOM % 4)) $((RANDOM % 100)))
  sleep "$delay"
  kill -"$sig" "$(switch_pid)"
  code=$(wait_exit "$d" 10)
  expected=$((128 + $(kill -l "$sig")))
  [ "$code" = "$expected" ] && pass "$sig after ${delay}s: ended by the signal" ||
    fail "$sig after ${delay}s: exit $code"
  modes_restored "$d" && cursor_visible && pass "$sig after ${delay}s: terminal restored" ||
    fail "$sig after ${delay}s: terminal not restored"
  dtr_stays_on "$d/modem.log" && pass "$sig after ${delay}s: port closed, DTR up" ||
    fail "$sig after ${delay}s: $(cat "$d/modem.log")"
  [ "$(stat -c %s "$d/TARNWICK.DAT" 2>/dev/null)" = 36 ] &&
    pass "$sig after ${delay}s: TARNWICK.DAT whole" || fail "$sig after ${delay}s: TARNWICK.DAT $(ls -l "$d")"
  stop_scripted_modem
done

# Shrunk below 80 x 25 and grown again while a saver runs.
d=$(new_dir resize)
"$TWCONFIG" --set SaverIndex=3 --set SaverDelay=10 "$d/TARNWICK.CFG"
scripted_modem "$d" "$d/modem.log" -t 0
start "$d" 80 25 "$TARNWICK"
wait_for "Ready On Com1" 5 || fail "resize: not ready: $(screen)"
moving() { a=$(screen); sleep 0.5; [ "$a" != "$(screen)" ]; }
sleep 11  # the saver starts ten seconds after the last key
moving && pass "resize: the saver runs" || fail "resize: no saver: $(screen)"
tm resize-window -t e2e -x 60 -y 20
wait_for "needs a terminal of 80 x 25" 5 && pass "resize: too small said plainly" ||
  fail "resize: $(screen)"
tm resize-window -t e2e -x 100 -y 30
sleep 0.5
if moving && ! screen | grep -qF "needs a terminal"; then
  pass "resize: redrawn when grown, the saver moving"
else
  fail "resize: not redrawn: $(screen)"
fi
[ -n "$(switch_pid)" ] && pass "resize: still running" || fail "resize: the switch ended"
key M-x; key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "resize: quits" || fail "resize: exit $code"
modes_restored "$d" && cursor_visible && pass "resize: terminal restored" ||
  fail "resize: terminal not restored"
stop_scripted_modem

# TARNWICK.CFG of random bytes, headless: short ones are run-time error 100; a port outside
# COM1..COM4 is the communications error; one with COM1 runs until told to stop.
for len in 0 100 477 478 600; do
  d=$(new_dir "random-$len")
  head -c "$len" /dev/urandom > "$d/TARNWICK.CFG"
  [ "$len" -ge 478 ] && printf '\310\000' | dd of="$d/TARNWICK.CFG" conv=notrunc 2>/dev/null
  (cd "$d" && timeout 10 "$TARNWICK" < /dev/null > out.txt 2>&1); code=$?
  if [ "$len" -lt 478 ]; then
    [ "$code" = 100 ] && grep -qF "Runtime error 100" "$d/out.txt" &&
      pass "random $len bytes: run-time error 100" || fail "random $len bytes: exit $code $(cat -v "$d/out.txt")"
  else
    [ "$code" = 0 ] && pass "random $len bytes, no such port: exit 0" ||
      fail "random $len bytes: exit $code $(cat -v "$d/out.txt")"
  fi
done
d=$(new_dir random-com1)
head -c 478 /dev/urandom > "$d/TARNWICK.CFG"
printf '\000\000' | dd of="$d/TARNWICK.CFG" conv=notrunc 2>/dev/null
scripted_modem "$d" "$d/modem.log" -t 0
(cd "$d" && exec "$TARNWICK" < /dev/null > out.txt 2>&1) & pid=$!
sleep 1.5
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"; wait "$pid"; code=$?
  [ "$code" = 143 ] && pass "random record on COM1: ran clamped, ended by SIGTERM" ||
    fail "random record on COM1: exit $code"
else
  wait "$pid"; code=$?  # an event or the shut-down may end it at once: any exit code, no error
  grep -q "Runtime error" "$d/out.txt" && fail "random record on COM1: $(cat -v "$d/out.txt")" ||
    pass "random record on COM1: ended with exit code $code"
fi
stop_scripted_modem

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
