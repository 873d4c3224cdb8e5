#!/bin/bash
# How soon the switch notices a lost line and how soon it has it back: the far end (the
# virtual modem on a unix socket, or a socat pseudo-terminal) is killed and started again
# while the switch runs headless, and the daily log is polled every 5 ms for the entries.
#   bench/line_loss.sh [BUILD-DIR] [ROUNDS]    (default build/, 3 rounds; about 10 s a round)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
B=$(cd "${1:-$top/build}" && pwd) rounds=${2:-3}
d=$(mktemp -d); trap 'kill $S $M 2>/dev/null; rm -rf "$d"' EXIT
cd "$d" && "$B/tools/twconfig" --set SaverIndex=default TARNWICK.CFG
now() { date +%s.%N; }
waitlog() {  # up to 20 s
  for _ in $(seq 4000); do grep -qa "$1" ./*.TWK 2>/dev/null && return 0; sleep 0.005; done
  echo "bench: no \"$1\" in the log"; exit 1
}
far_end() {
  if [ "$1" = twmodem ]; then "$B/tools/twmodem" -l 1 -t 0 -q < /dev/null & M=$!
  else socat "PTY,link=$d/COM1,rawer" EXEC:cat & M=$!; fi
  for _ in $(seq 100); do [ -e "$d/COM1" ] && break; sleep 0.01; done
}
for kind in twmodem pty; do
  for r in $(seq "$rounds"); do
    rm -f ./*.TWK COM1
    far_end "$kind"
    "$B/switch/tarnwick" < /dev/null > /dev/null 2>&1 & S=$!
    sleep 1.5
    t0=$(now); kill $M; wait $M 2>/dev/null
    waitlog "Line Lost"; t1=$(now)
    sleep 4  # the tries 1 s and 3 s after the loss go by; the next comes 7 s after it
    t2=$(now); far_end "$kind"
    waitlog "Line Back"; t3=$(now)
    printf '%-8s round %d: loss logged after %.3f s; back %.3f s after the loss (far end up at %.3f s)\n' \
      "$kind" "$r" "$(echo "$t1 - $t0" | bc)" "$(echo "$t3 - $t1" | bc)" "$(echo "$t2 - $t1" | bc)"
    kill -TERM $S; wait $S 2>/dev/null; kill $M 2>/dev/null; wait $M 2>/dev/null
  done
done
