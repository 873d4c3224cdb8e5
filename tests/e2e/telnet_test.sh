#!/bin/bash
# The virtual modem as a telnet front door, with the real telnet client in tmux. The caller's
# telnet shows the modem's option offers (WILL ECHO, WILL SUPPRESS-GO-AHEAD) as it gets them,
# the switch answers, and the operator's loop runs the demo BBS under twline. In character
# mode with the BBS's echo, a key shows the moment it is typed, once, without Enter; Enter
# ends the line, and when the BBS says goodbye the call is hung up and telnet sees the
# connection close.
#   telnet_test.sh TARNWICK TWCONFIG TWMODEM TWLINE TWDEMOBBS LOOPSCRIPT
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWLINE=$4 TWDEMOBBS=$5 LOOP=$6
. "$(dirname "$0")/lib.sh"
command -v telnet > /dev/null || { echo "skip: telnet is not installed"; exit 0; }

d=$(new_dir telnet)
"$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default --set CarrierWait=3 \
  "$d/TARNWICK.CFG"
(cd "$d" && exec "$TWMODEM" -l 1 -t auto --port-file modem.port -r 9600 < /dev/null \
  2> modem.log) &
MODEM_PID=$!
port=$(modem_port "$d/modem.port") || fail "the modem wrote no port"
for i in $(seq 50); do [ -S "$d/COM1" ] && break; sleep 0.1; done

start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP"
wait_for "Ready On Com1" 5 || fail "the switch did not come up: $(screen)"

# The caller: telnet in a second window, showing its option processing.
tm new-window -d -t e2e:1 -c "$d" sh
tm send-keys -t e2e:1 "telnet" Enter
sleep 0.3
tm send-keys -t e2e:1 "toggle options" Enter
sleep 0.2
tm send-keys -t e2e:1 "open 127.0.0.1 $port" Enter
caller_shows "RCVD WILL ECHO" 5 && caller_shows "RCVD WILL SUPPRESS GO AHEAD" 1 &&
  caller_shows "RCVD DO SUPPRESS GO AHEAD" 1 && pass "telnet gets the modem's offers" ||
  fail "no offers: $(caller)"
caller_shows "Type a line and press Enter:$" 20 && pass "the demo BBS greets the telnet caller" ||
  fail "no BBS: $(caller)"

# telnet's own account of the mode it is in, from its command prompt (it goes back to the
# call after the command).
tm send-keys -t e2e:1 C-]
sleep 0.3
tm send-keys -t e2e:1 "status" Enter
caller_shows "Operating in single character mode" 3 && caller_shows "Remote character echo" 1 &&
  pass "telnet is in character mode with remote echo" || fail "telnet's mode: $(caller)"

tm send-keys -t e2e:1 x
# The BBS's echo starts a line of its own below telnet's status.
caller_shows "^x$" 2 && pass "a key shows at once, without Enter" ||
  fail "the key did not show so: $(caller | tail -n 3)"
tm send-keys -t e2e:1 y
tm send-keys -t e2e:1 Enter
caller_shows "You said: xy$" 5 && caller_shows "^xy$" 1 &&
  pass "Enter ends the line; each key showed once" || fail "$(caller | tail -n 4)"
caller_shows "Connection closed by foreign host" 10 && pass "the call is hung up after the BBS" ||
  fail "still connected: $(caller | tail -n 3)"
wait_for "Ready On Com1" 15 && pass "the switch is back" || fail "$(screen)"
key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "the loop ends on Alt-X" || fail "loop exit $code"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
