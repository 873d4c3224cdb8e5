#!/bin/bash
# cpu_share.sh SAVERVIEW [NUMBER...]: the CPU share of saverview running each saver in tmux,
# from the kernel's accounting (utime + stime of /proc/PID/stat) over ten seconds.
set -e
bin=$1; shift
[ $# -eq 0 ] && set -- 1 2 3 4 5 6 7 8 9 10 11 12
tck=$(getconf CLK_TCK)
for n in "$@"; do
  session=cpu
  tmux -L "saverview-cpu-$$" new-session -d -s "$session" -x 80 -y 25 "exec $bin $n"
  sleep 2
  pid=$(tmux -L "saverview-cpu-$$" display -p -t "$session" '#{pane_pid}')
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat"); s0=$(date +%s.%N)
  sleep 10
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat"); s1=$(date +%s.%N)
  tmux -L "saverview-cpu-$$" kill-server
  echo "saver $n: $(echo "scale=2; ($t1 - $t0) * 100 / $tck / ($s1 - $s0)" | bc)% of a core"
done
