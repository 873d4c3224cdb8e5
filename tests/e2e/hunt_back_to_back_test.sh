#!/bin/bash
# Callers back to back on a two-node hunt group: each caller comes the moment the one
# before has been hung up, while that caller's node is still in its DTR drop and reset
# pause. The modem rings only a node whose switch listens, so every caller is rung on the
# other node, answered at the first ring, and has the switch's banner within 1.5 s.
#   hunt_back_to_back_test.sh TARNWICK TWCONFIG TWMODEM TWDEMOBBS LOOPSCRIPT TWSTATUS TWLINE
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWDEMOBBS=$4 LOOP=$5 TWSTATUS=$6 TWLINE=$7
. "$(dirname "$0")/lib.sh"

root=$(new_dir back_to_back)
nodes="node1 node2"
for n in $nodes; do
  mkdir -p "$root/$n"
  "$TWCONFIG" --set BaudRate=5 --set ExitCodeModifier=20 --set SaverIndex=0 "$root/$n/TARNWICK.CFG"
done
(cd "$root" && exec "$TWMODEM" -l node1/COM1 -l node2/COM1 -t auto --port-file modem.port \
  -n 2 -r 9600 < /dev/null 2> modem.log) &
MODEM_PID=$!
port=$(modem_port "$root/modem.port") || { fail "the modem wrote no port"; exit 1; }

states() { (cd "$root" && "$TWSTATUS" --json $nodes) | sed -n 's/.*"state": "\([a-z-]*\)".*/\1/p' | xargs; }
tm kill-server 2>/dev/null
tm -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$root/node1" sh
tm new-window -t e2e -c "$root/node2" sh
tm set-option -t e2e status off
sleep 0.3
i=0
for n in $nodes; do
  tm send-keys -t "e2e:$i" "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP" Enter
  i=$((i + 1))
done
n=100; while [ $n -gt 0 ] && [ "$(states)" != "waiting waiting" ]; do sleep 0.1; n=$((n - 1)); done
[ "$(states)" = "waiting waiting" ] && pass "both nodes waiting" || fail "up: $(states)"

now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }
got() {  # FILE TEXT SECONDS
  n=$(( $3 * 50 ))
  while [ $n -gt 0 ]; do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.02; n=$((n - 1)); done
  return 1
}
for k in 1 2 3 4; do
  out="$root/caller$k.txt"
  start=$(now_ms)
  exec 3<> "/dev/tcp/127.0.0.1/$port" || { fail "caller $k cannot call"; break; }
  cat <&3 > "$out" &
  reader=$!
  if got "$out" "TWK v1.6" 5; then
    took=$(( $(now_ms) - start ))
    echo "caller $k: banner after $took ms"
    [ "$took" -le 1500 ] && pass "caller $k has the banner within 1.5 s" ||
      fail "caller $k waited $took ms for the banner"
  else
    fail "caller $k: no banner: $(cat -v "$out")"
  fi
  got "$out" "Welcome to the Tarnwick demo BBS" 10 || fail "caller $k: no BBS: $(cat -v "$out")"
  printf 'bye\r\n' >&3
  for t in $(seq 100); do kill -0 "$reader" 2>/dev/null || break; sleep 0.05; done  # hung up
  kill "$reader" 2>/dev/null
  exec 3>&-
done
rung=$(grep -o 'node[12]/COM1: TCP caller [0-9.:]* rings' "$root/modem.log" | cut -d/ -f1 | xargs)
echo "rung: $rung"
[ "$rung" = "node1 node2 node1 node2" ] && pass "each caller rang the node that listened" ||
  fail "rung on: $rung"
! grep -q "waits for a line" "$root/modem.log" && pass "no caller waited for a node" ||
  fail "a caller waited: $(grep "waits for a line" "$root/modem.log")"

for i in 0 1; do tm send-keys -t "e2e:$i" M-x; done
n=100; while [ $n -gt 0 ] && [ "$(states)" != "not-running not-running" ]; do sleep 0.1; n=$((n - 1)); done
[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
