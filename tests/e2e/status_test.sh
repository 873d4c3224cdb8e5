#!/bin/bash
# twstatus beside a real switch: waiting while it is up, in a call while the loop runs the
# BBS, back to waiting, not running after Alt-X, and not running when the switch was killed
# and left its file behind.
#   status_test.sh TARNWICK TWCONFIG TWMODEM TWDEMOBBS LOOPSCRIPT TWSTATUS TWLINE
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWDEMOBBS=$4 LOOP=$5 TWSTATUS=$6 TWLINE=$7
. "$(dirname "$0")/lib.sh"

d=$(new_dir status)
"$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default "$d/TARNWICK.CFG"
scripted_modem "$d" modem.log -t auto --port-file modem.port -r 9600
port=$(modem_port "$d/modem.port") || fail "the modem wrote no port"

state() { "$TWSTATUS" --json "$d" | sed -n 's/.*"state": "\([a-z-]*\)".*/\1/p'; }
wait_state() {  # STATE SECONDS
  n=$(( $2 * 10 ))
  while [ $n -gt 0 ]; do [ "$(state)" = "$1" ] && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}

[ "$(state)" = not-running ] && pass "nothing there yet: not running" || fail "before: $(state)"

start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP"
wait_for "Ready On Com1" 5 || { fail "the switch did not come up: $(screen)"; exit 1; }
wait_state waiting 5 && pass "up: waiting" || fail "up: $("$TWSTATUS" "$d")"

exec 3<> "/dev/tcp/127.0.0.1/$port" || { fail "cannot call the modem"; exit 1; }
cat <&3 > "$d/caller.txt" &
reader=$!
wait_state in-call 20 && pass "the BBS has the line: in a call" || fail "call: $("$TWSTATUS" "$d")"
# twline takes the switch's record over once it has the line.
held() { "$TWSTATUS" "$d" | grep -qF "in a call (connect 9600 bps, held by PID "; }
for i in $(seq 50); do held && break; sleep 0.1; done
held && pass "the table says so, and names twline holding the call" ||
  fail "table: $("$TWSTATUS" "$d")"
for i in $(seq 100); do grep -qF "Welcome" "$d/caller.txt" && break; sleep 0.1; done
printf 'bye\r\n' >&3
wait "$reader" 2>/dev/null
exec 3>&-
wait_state waiting 20 && pass "back from the BBS: waiting" || fail "after: $("$TWSTATUS" "$d")"
"$TWSTATUS" "$d" | grep -qE "waiting .* 1 +0 +0  .*Returning From BBS" &&
  pass "one data call counted, the return logged" || fail "row: $("$TWSTATUS" "$d")"

key M-x
wait_exit "$d" 10 >/dev/null
[ "$(state)" = not-running ] && pass "Alt-X: not running" || fail "Alt-X: $("$TWSTATUS" "$d")"

# Killed outright: its file still says waiting, but its process is gone.
start "$d" 80 25 "$TARNWICK"
wait_state waiting 5 || fail "second start: $("$TWSTATUS" "$d")"
pid=$("$TWSTATUS" --json "$d" | sed -n 's/.*"pid": \([0-9]*\).*/\1/p')
kill -9 "$pid"
wait_exit "$d" 10 >/dev/null
grep -q "state=waiting" "$d/TARNWICK.STA" && [ "$(state)" = not-running ] &&
  pass "killed: the stale file reads as not running" || fail "killed: $("$TWSTATUS" "$d")"

"$TWSTATUS" "$d" "$d/nowhere" > /dev/null 2> "$d/err"; rc=$?
[ "$rc" = 1 ] && grep -qF "nowhere: no such directory" "$d/err" &&
  pass "a missing directory is said, exit 1" || fail "missing dir: rc=$rc $(cat "$d/err")"

# With no directory named: the one it is run in when that is a node, else each node under it
# (the parent of the nodes, as /var/lib/tarnwick is), else the one it is run in, no node.
mkdir -p "$E2E_ROOT/nodes/2" "$E2E_ROOT/nodes/10" "$E2E_ROOT/nodes/logs" "$E2E_ROOT/none"
cp "$d/TARNWICK.CFG" "$E2E_ROOT/nodes/2/" && cp "$d/TARNWICK.STA" "$E2E_ROOT/nodes/10/"
# run in | the directories of the rows, in order
while IFS='|' read -r where rows; do
  got=$(cd "$E2E_ROOT/$where" && "$TWSTATUS" --json 2>/dev/null | sed -n 's/.*"directory": "\([^"]*\)".*/\1/p' | tr '\n' ' ')
  [ "$got" = "$rows" ] && pass "twstatus in $where: rows for $rows" || fail "twstatus in $where: rows for '$got', want '$rows'"
done <<'EOF2'
nodes|2 10 
nodes/2|. 
none|. 
EOF2
(cd "$E2E_ROOT/none" && "$TWSTATUS" > /dev/null 2> err); rc=$?
[ "$rc" = 1 ] && grep -qF "not a node" "$E2E_ROOT/none/err" && pass "twstatus in a directory with no node under it: not a node, exit 1" ||
  fail "no node: rc=$rc $(cat "$E2E_ROOT/none/err")"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
