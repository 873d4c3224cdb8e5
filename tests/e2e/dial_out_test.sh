#!/bin/bash
# Calling out: minicom, in tmux as a person uses it, dials a phonebook number through
# `twmodem --dial-out` and reaches the demo BBS behind a twmodem front door and the switch's
# loop. It hangs up with +++ and ATH; then the BBS ends the call (the far end closes: NO
# CARRIER); and while the one line of the far hunt group is in a call, a second caller hears
# BUSY. A number nobody listed and a host beyond this machine are not dialled, and a DTE
# that drops DTR hangs up.
#   dial_out_test.sh TARNWICK TWCONFIG TWMODEM TWLINE TWDEMOBBS LOOPSCRIPT
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWLINE=$4 TWDEMOBBS=$5 LOOP=$6
. "$(dirname "$0")/lib.sh"

command -v minicom > /dev/null || { echo "skip: minicom is not installed"; exit 0; }
DIAL_PID= DIAL2_PID=
trap 'kill $DIAL_PID $DIAL2_PID 2>/dev/null; cleanup' EXIT

d=$(new_dir node)
# The BBS's modem must not take the BBS's own echo of a caller's "+++" for an escape:
# S2=255 turns the escape off on the answering side, as sysops set it.
"$TWCONFIG" --set BaudRate=9600 --set ExitCodeModifier=20 --set SaverIndex=default --set CarrierWait=3 \
  --set 'InitString=ATQ0V1X4M0S2=255' "$d/TARNWICK.CFG"
port=$(tcp_port 1)
(cd "$d" && exec "$TWMODEM" -l 1 -t "$port" -r 9600 < /dev/null 2> modem.log) &
MODEM_PID=$!
until_true 5 test -S "$d/COM1" || fail "the front door did not start: $(cat "$d/modem.log")"
printf '# the demo BBS\n555-0100  127.0.0.1:%s\n' "$port" > "$E2E_ROOT/phonebook"

tty_link="$E2E_ROOT/ttyTW$$"
"$TWMODEM" --dial-out "$tty_link" --dte-rate 9600 --phonebook "$E2E_ROOT/phonebook" \
  2> "$E2E_ROOT/dial.log" &
DIAL_PID=$!
until_true 5 test -L "$tty_link" || fail "the dial-out modem did not start: $(cat "$E2E_ROOT/dial.log")"

start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP"
wait_for "Ready On Com1" 5 || fail "the switch did not come up: $(screen)"

# minicom in a session of its own on the same tmux server; -o: no init string of its own.
tm new-session -d -s mc -x 80 -y 25 -c "$E2E_ROOT" "HOME=$E2E_ROOT TERM=xterm minicom -D $tty_link -b 9600 -o"
mc_screen() { tm capture-pane -t mc -p; }
mc_wait() {  # TEXT [SECONDS]
  n=$(( ${2:-10} * 10 ))
  while [ $n -gt 0 ]; do mc_screen | grep -qF -- "$1" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
mc_key() { tm send-keys -t mc "$@"; sleep 0.15; }
mc_clear() { mc_key C-a; mc_key c; }  # minicom's clear-screen
mc_wait "Offline" 10 || fail "minicom did not start: $(mc_screen)"

dial_bbs() {  # WHAT N: the Nth call dials the phonebook number and waits for the BBS
  mc_clear
  mc_key "ATDT555-0100" Enter
  # The banner's form feed clears minicom's screen, CONNECT with it: the modem's log has it.
  mc_wait "Welcome to the Tarnwick demo BBS. You are connected at 9600 bps." 15 ||
    { fail "$1: no greeting: $(mc_screen)"; return 1; }
  [ "$(grep -c "result CONNECT 9600" "$E2E_ROOT/dial.log")" = "$2" ] ||
    fail "$1: the dial-out modem's CONNECT: $(tail -n 4 "$E2E_ROOT/dial.log")"
  pass "$1: minicom dials 555-0100 and the demo BBS greets it"
}

# +++ with a second of quiet either side, then ATH.
if dial_bbs "+++ATH" 1; then
  sleep 1.3; mc_key "+++"; sleep 1.3
  mc_wait "OK" 5 && pass "+++ATH: the escape gives OK" || fail "+++ATH: no OK: $(mc_screen)"
  mc_clear
  mc_key "ATH" Enter
  mc_wait "OK" 5 || fail "+++ATH: ATH: $(mc_screen)"
  until_true 10 grep -q "TCP caller .* hung up" "$d/modem.log" &&
    pass "+++ATH: the far end sees the caller hang up" || fail "+++ATH: $(tail -n 3 "$d/modem.log")"
  wait_for "Ready On Com1" 15 && pass "+++ATH: the switch is back on the line" ||
    fail "+++ATH: the switch is not back: $(screen)"
fi

# The BBS ends after one line: the far end closes, minicom sees NO CARRIER.
if dial_bbs "far end closes" 2; then
  mc_key "goodbye" Enter
  mc_wait "NO CARRIER" 15 && pass "far end closes: NO CARRIER" || fail "far end closes: $(mc_screen)"
  wait_for "Ready On Com1" 15 || fail "far end closes: the switch is not back: $(screen)"
fi

# The far hunt group's one line is in a call: a second dial-out modem's caller hears BUSY.
dte() {  # LINK COMMAND...: types each command line, prints what came back
  python3 - "$@" <<'EOF'
import os, select, sys, time, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
for cmd in sys.argv[2:]:
    os.write(fd, cmd.encode() + b"\r")
    out, end = b"", time.time() + 8
    while time.time() < end and not any(r in out for r in (b"OK", b"BUSY", b"CARRIER", b"ANSWER", b"CONNECT")):
        if select.select([fd], [], [], 0.2)[0]:
            out += os.read(fd, 256)
    time.sleep(0.2)
    print(cmd, repr(out.strip()))
EOF
}
second="$E2E_ROOT/ttyTW$$-2"
"$TWMODEM" --dial-out "$second" --phonebook "$E2E_ROOT/phonebook" 2> "$E2E_ROOT/dial2.log" &
DIAL2_PID=$!
until_true 5 test -L "$second" || fail "the second dial-out modem did not start"
if dial_bbs "busy" 3; then
  out=$(dte "$second" ATDT555-0100 ATDT5550199 ATDT192.0.2.1:23)
  echo "$out" | grep -q "^ATDT555-0100 .*BUSY'$" && pass "busy: a second caller hears BUSY" ||
    fail "busy: $out"
  echo "$out" | grep -q "^ATDT5550199 .*NO CARRIER'$" && pass "an unlisted number: NO CARRIER" ||
    fail "unlisted: $out"
  echo "$out" | grep -q "^ATDT192.0.2.1:23 .*NO CARRIER'$" &&
    grep -q "not dialled without --allow-remote" "$E2E_ROOT/dial2.log" &&
    pass "a host beyond this machine is not dialled" || fail "remote: $out $(tail -n 2 "$E2E_ROOT/dial2.log")"
  mc_key "bye" Enter
  mc_wait "NO CARRIER" 15 || fail "busy: the first call did not end: $(mc_screen)"
fi
wait_for "Ready On Com1" 15 || fail "the switch is not back: $(screen)"

# minicom goes; closing the pseudo-terminal is the DTE going away, and the modem says so.
mc_key C-a; mc_key x; mc_key Enter
until_true 5 grep -q "the program closed the line" "$E2E_ROOT/dial.log" &&
  pass "minicom's exit closes the line" || fail "minicom's exit: $(tail -n 3 "$E2E_ROOT/dial.log")"
# A DTE drops DTR by setting its line to 0 baud: the modem hangs up.
out=$(python3 - "$tty_link" <<'EOF'
import os, select, sys, termios, time, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
def until(text, seconds):
    out, end = b"", time.time() + seconds
    while time.time() < end and text not in out:
        if select.select([fd], [], [], 0.2)[0]:
            out += os.read(fd, 256)
    return text in out
os.write(fd, b"ATE0\rATDT555-0100\r")
if not until(b"You are connected at 9600 bps", 15): sys.exit("no greeting")
attrs = termios.tcgetattr(fd)
attrs[4] = attrs[5] = termios.B0
termios.tcsetattr(fd, termios.TCSANOW, attrs)
print("hung up" if until(b"NO CARRIER", 5) else "still on")
EOF
)
[ "$out" = "hung up" ] && pass "DTR dropped (0 baud): NO CARRIER" || fail "DTR drop: $out"
wait_for "Ready On Com1" 15 || fail "after the DTR drop the switch is not back: $(screen)"

key M-x
[ "$(wait_exit "$d" 15)" = 0 ] || fail "the loop did not end on Alt-X: $(screen)"
kill "$DIAL_PID" "$DIAL2_PID" 2>/dev/null; wait "$DIAL_PID" "$DIAL2_PID" 2>/dev/null
DIAL_PID= DIAL2_PID=
{ test -L "$tty_link" || test -L "$second"; } && fail "a dial-out modem left its link behind"

tm kill-server 2>/dev/null
[ $E2E_FAILS -eq 0 ] && { echo "all passed"; exit 0; }
echo "$E2E_FAILS failed"
exit 1
