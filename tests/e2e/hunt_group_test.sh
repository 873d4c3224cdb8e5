#!/bin/bash
# Three nodes behind one front door: three switches, each in its own directory and tmux
# window with the operator's loop, behind one twmodem hunt group. Three telnet callers at
# once each reach a node and the demo BBS; a fourth hears BUSY; twstatus shows the nodes
# before, during and after.
#   hunt_group_test.sh TARNWICK TWCONFIG TWMODEM TWDEMOBBS LOOPSCRIPT TWSTATUS TWLINE
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWDEMOBBS=$4 LOOP=$5 TWSTATUS=$6 TWLINE=$7
. "$(dirname "$0")/lib.sh"

root=$(new_dir hunt)
nodes="node1 node2 node3"
for n in $nodes; do
  mkdir -p "$root/$n"
  "$TWCONFIG" --set BaudRate=5 --set ExitCodeModifier=20 --set SaverIndex=0 "$root/$n/TARNWICK.CFG"
done
mkfifo "$root/script"
(cd "$root" && exec "$TWMODEM" -l node1/COM1 -l node2/COM1 -l node3/COM1 -t auto \
  --port-file modem.port -r 9600 < script 2> modem.log) &
MODEM_PID=$!
exec 7> "$root/script"
port=$(modem_port "$root/modem.port") || fail "the modem wrote no port"
for i in $(seq 50); do [ -S "$root/node3/COM1" ] && break; sleep 0.1; done

status() { (cd "$root" && "$TWSTATUS" $nodes); }
states() { (cd "$root" && "$TWSTATUS" --json $nodes) | sed -n 's/.*"state": "\([a-z-]*\)".*/\1/p' | xargs; }
wait_states() {  # "S S S" SECONDS
  n=$(( $2 * 10 ))
  while [ $n -gt 0 ]; do [ "$(states)" = "$1" ] && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
[ "$(states)" = "not-running not-running not-running" ] && pass "before: no node runs" ||
  fail "before: $(status)"

# One tmux server, a window a node.
tm kill-server 2>/dev/null
i=0
for n in $nodes; do
  if [ $i = 0 ]; then tm -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$root/$n" sh
  else tm new-window -t e2e -c "$root/$n" sh; fi
  i=$((i + 1))
done
tm set-option -t e2e status off
sleep 0.3
i=0
for n in $nodes; do
  tm send-keys -t "e2e:$i" "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP; echo \$? > exit.code" Enter
  i=$((i + 1))
done
wait_states "waiting waiting waiting" 10 && pass "up: three nodes waiting" || fail "up: $(status)"
echo "--- twstatus, all waiting"; status

# Three callers at once, a fourth beyond them.
for k in 3 4 5; do
  eval "exec $k<> /dev/tcp/127.0.0.1/$port" || { fail "cannot call the modem"; exit 1; }
  cat <&$k > "$root/caller$k.txt" &
  eval "reader$k=$!"
done
exec 6<> "/dev/tcp/127.0.0.1/$port"
cat <&6 > "$root/caller6.txt" &
got() {  # FILE TEXT SECONDS
  n=$(( $3 * 10 ))
  while [ $n -gt 0 ]; do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
got "$root/caller6.txt" "BUSY" 10 && pass "a fourth caller hears BUSY" || fail "fourth: $(cat -v "$root/caller6.txt")"
for k in 3 4 5; do
  got "$root/caller$k.txt" "Welcome to the Tarnwick demo BBS" 25 &&
    pass "caller $k reaches a BBS" || fail "caller $k: $(cat -v "$root/caller$k.txt")"
done
wait_states "in-call in-call in-call" 10 && pass "during: three nodes in a call" || fail "during: $(status)"
echo "--- twstatus, three callers on"; status
for n in $nodes; do
  grep -q "$n/COM1: TCP caller 127.0.0.1:" "$root/modem.log" || fail "$n took no caller: $(cat "$root/modem.log")"
done

for k in 3 4 5; do printf 'bye\r\n' >&$k; done
for k in 3 4 5; do  # each BBS hangs up on its caller
  eval "pid=\$reader$k"
  for t in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  eval "exec $k>&-"
done
wait_states "waiting waiting waiting" 25 && pass "after: back to waiting" || fail "after: $(status)"
echo "--- twstatus, after"; status
[ "$(status | grep -cE "waiting .* 1 +0 +0  ")" = 3 ] && pass "one data call on each node" ||
  fail "counts: $(status)"

for i in 0 1 2; do tm send-keys -t "e2e:$i" M-x; done
for n in $nodes; do
  for t in $(seq 100); do [ -s "$root/$n/exit.code" ] && break; sleep 0.1; done
done
[ "$(states)" = "not-running not-running not-running" ] && pass "Alt-X: no node runs" ||
  fail "end: $(status)"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
