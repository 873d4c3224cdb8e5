#!/bin/bash
# The port locks other Linux serial programs honour, both ways, on a pseudo-terminal that
# ./COM1 links to: with the switch on the port, picocom and tio are refused, and after the
# switch ends they can have it; with picocom or tio on the port, the switch is refused with
# the communications error and a line naming who holds it. And a ./COM1 link whose device
# is missing is that error too, naming the device, never the machine's own port.
#   port_locks_test.sh TARNWICK TWCONFIG
TARNWICK=$(realpath "$1") TWCONFIG=$(realpath "$2")
. "$(dirname "$0")/lib.sh"

# flocked DEVICE: someone holds flock() on it, as /proc/locks shows (MAJOR:MINOR:INODE, the
# device numbers in hex). Looked up rather than tried, so the probe never holds it itself.
flocked() {
  dev=$((0x$(stat -c %D "$1"))) inode=$(stat -c %i "$1")
  key=$(printf '%02x:%02x:%d' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$inode")
  grep -q " FLOCK .* $key " /proc/locks
}
not_flocked() { ! flocked "$1"; }
run_switch() { (cd "$d" && timeout 10 "$TARNWICK" < /dev/null > out.txt 2>&1); }
refused_by() {  # NAME: headless, the switch's one line names NAME as the holder
  [ "$(wc -l < "$d/out.txt")" = 1 ] &&
    grep -qF "tarnwick: the line is held by another program: ./COM1 is in use by process" "$d/out.txt" &&
    grep -qF "($1)" "$d/out.txt"
}

d=$(new_dir locks)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
socat pty,raw,echo=0,link="$d/dev" pty,raw,echo=0,link="$d/far" 2> "$d/socat.log" &
PIDS="$PIDS $!"
until_true 5 test -e "$d/far" || fail "no pseudo-terminal pair"
port=$(readlink -f "$d/dev")
lock="/var/lock/LCK..${port#/dev/}"; lock=${lock//pts\//pts_}
ln -s "$port" "$d/COM1"

# The switch on the port.
(cd "$d" && exec "$TARNWICK" < /dev/null > out.txt 2>&1) &
SWITCH=$!
until_true 10 flocked "$port" || fail "the switch holds no flock() on $port: $(cat -v "$d/out.txt")"
for program in picocom tio; do
  if ! command -v $program > /dev/null; then echo "skip: $program (not installed)"; continue; fi
  timeout 5 $program "$port" < /dev/null > "$d/$program.out" 2>&1; code=$?
  [ "$code" != 0 ] && [ "$code" != 124 ] && grep -qi "lock" "$d/$program.out" &&
    pass "$program is refused the switch's port" ||
    fail "$program on the switch's port: exit $code $(cat "$d/$program.out")"
done
kill -TERM "$SWITCH"; wait "$SWITCH"
flocked "$port" && fail "the flock() outlived the switch" || pass "the switch let go of its flock()"
[ -e "$lock" ] && fail "the lock file $lock outlived the switch" || pass "and of its lock file"
if command -v picocom > /dev/null; then
  sleep 3 | timeout 1 picocom -q "$port" > "$d/picocom.out" 2>&1; code=$?
  [ "$code" = 124 ] && pass "picocom has the port once the switch has ended" ||
    fail "picocom after the switch: exit $code $(cat "$d/picocom.out")"
fi

# picocom or tio on the port.
for program in picocom tio; do
  if ! command -v $program > /dev/null; then continue; fi
  # In a session of its own: picocom's ending signals its whole process group.
  setsid sh -c "sleep 8 | $program '$port'" > "$d/$program.out" 2>&1 &
  holder=$!
  until_true 5 flocked "$port" || fail "$program holds no flock() on $port"
  run_switch; code=$?
  [ "$code" = 253 ] && refused_by $program && pass "the switch is refused $program's port, naming it (253)" ||
    fail "the switch on $program's port: exit $code $(cat -v "$d/out.txt")"
  [ -e "$lock" ] && fail "a refused switch left $lock" || pass "a refused switch leaves no lock file"
  kill -- "-$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  until_true 5 not_flocked "$port"
done
stop_all

# ./COM1 a link to a USB modem that is not plugged in.
d=$(new_dir dangling)
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
ln -s /dev/ttyUSB97 "$d/COM1"
before=$(ls /var/lock 2>/dev/null)
run_switch; code=$?
[ "$code" = 252 ] &&
  [ "$(cat "$d/out.txt")" = "tarnwick: the line cannot be opened: ./COM1 -> /dev/ttyUSB97: no such device" ] &&
  pass "a dangling ./COM1 is the communications error naming its target (252)" ||
  fail "dangling ./COM1: exit $code $(cat -v "$d/out.txt")"
[ "$(ls /var/lock 2>/dev/null)" = "$before" ] && pass "and no other port was locked" ||
  fail "a lock was taken: $(ls /var/lock)"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
