#!/bin/bash
# The virtual modem started with `&` from an interactive shell, as README shows it: the
# shell keeps its terminal, so typing at the prompt stops nothing, and the modem ends on
# SIGTERM whatever state it is in (running, or stopped and continued). Asked to read the
# terminal (`-`), it takes script commands there once it is the foreground job.
#   twmodem_shell_test.sh TWMODEM
TWMODEM=$1
. "$(dirname "$0")/lib.sh"

d=$(new_dir shell)
tm kill-server 2>/dev/null
tm -f /dev/null new-session -d -s e2e -x 100 -y 30 -c "$d" "bash --norc --noprofile -i"
tm set-option -t e2e status off
sleep 0.3
say() { tm send-keys -t e2e "$1" Enter; sleep 0.3; }
jobs_show() {  # TEXT SECONDS: until `jobs` in the shell prints TEXT
  n=$(( $2 * 5 ))
  while [ $n -gt 0 ]; do
    tm send-keys -t e2e "clear; jobs" Enter; sleep 0.2
    screen | grep -qF -- "$1" && return 0; n=$((n - 1))
  done
  return 1
}
modem_pid() { pgrep -f -n -- "$TWMODEM -t 0 -l $1" ; }
gone() {  # PID SECONDS
  n=$(( $2 * 10 ))
  while [ $n -gt 0 ]; do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}

# Started in the background; the shell is used meanwhile.
say "$TWMODEM -t 0 -l 1 2> one.log &"
for i in $(seq 50); do [ -S "$d/COM1" ] && break; sleep 0.1; done
pid=$(modem_pid 1)
[ -n "$pid" ] || fail "the modem did not start: $(cat "$d/one.log")"
say "echo typed at the prompt"
say "true"
jobs_show "Running" 5 && ! screen | grep -q Stopped && pass "typing in the shell leaves the modem running" ||
  fail "after typing: $(screen)"
grep -q "standard input is a terminal: not read" "$d/one.log" &&
  pass "the modem says it does not read the terminal" || fail "log: $(cat "$d/one.log")"
say "kill %%"
gone "$pid" 5 && grep -q "signal 15" "$d/one.log" && pass "SIGTERM ends it" ||
  fail "SIGTERM: $(screen) $(cat "$d/one.log")"

# Stopped and continued: a SIGTERM that arrives while stopped ends it once continued. The
# shell's kill sends SIGCONT after SIGTERM only when it has already seen the job stop, which
# under load it may not have; the explicit SIGCONT makes the order certain.
# In a sanitizer build, the leak check at exit ptrace-attaches to the process, and with the
# second SIGCONT in flight it can spin for good (seen on two cores): the check is off here.
say "ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 $TWMODEM -t 0 -l 2 2> two.log &"
for i in $(seq 50); do [ -S "$d/COM2" ] && break; sleep 0.1; done
pid=$(modem_pid 2)
say "kill -STOP %%"
jobs_show "Stopped" 5 || fail "not stopped: $(screen)"
say "kill %%; kill -CONT %% 2>/dev/null"
gone "$pid" 20 && pass "a stopped modem ends on SIGTERM" || fail "stopped, SIGTERM: $(screen)"

# Asked to read the terminal: in the background a line typed at the prompt does not stop
# it; in the foreground it takes the commands typed.
say "$TWMODEM -t 0 -l 3 - 2> three.log &"
for i in $(seq 50); do [ -S "$d/COM3" ] && break; sleep 0.1; done
pid=$(modem_pid 3)
say "echo typed again"
jobs_show "Running" 5 && pass "reading the terminal in the background stops nothing" ||
  fail "background reader: $(screen)"
say "fg"
say "ring"
say "quit"
gone "$pid" 5 && grep -q "script: quit" "$d/three.log" &&
  pass "in the foreground it takes the commands typed" || fail "foreground: $(screen) $(cat "$d/three.log")"
say "kill %% 2>/dev/null"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
