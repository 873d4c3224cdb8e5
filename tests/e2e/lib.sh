# Helpers for end-to-end tests that run the real programs in tmux. Their loop counters are
# local: a test's own variables (n, say) keep their values across a wait.
# Each test gets its own tmux server (-L) and directory; both go away at the end.

set -u
E2E_FAILS=0
E2E_BASE="tw-e2e-$$"
E2E_N=0
E2E_SOCK="$E2E_BASE-0"
E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-e2e-XXXXXX")

tm() { tmux -L "$E2E_SOCK" "$@"; }

# Background processes a test started and wants ended with it, before the rest is cleared.
PIDS=""
stop_all() { for p in $PIDS; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; PIDS=""; }

cleanup() {
  stop_all
  tm kill-server 2>/dev/null
  [ -n "${MODEM_PID:-}" ] && kill "$MODEM_PID" 2>/dev/null
  rm -rf "$E2E_ROOT"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; E2E_FAILS=$((E2E_FAILS + 1)); }

# until_true SECONDS COMMAND...: polls the command every 0.1 s until it succeeds.
until_true() {
  local n=$(( $1 * 10 )); shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
pass() { echo "ok: $*"; }

# tcp_port N: a TCP port for this script's N-th server. It lies below the kernel's range for
# outgoing connections (32768 up), so no other test's connection can be holding it; it is
# spread by the script's PID and N, and moves past a port that is taken now.
tcp_port() {
  p=$(( 20000 + ($$ * 53 + $1 * 997) % 12000 )) tries=100
  while [ $tries -gt 0 ] && ! python3 -c 'import socket, sys
socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$p" 2> /dev/null; do
    p=$(( p + 1 )) tries=$(( tries - 1 ))
  done
  echo "$p"
}

# modem_port FILE: the TCP port of a modem started with `-t auto --port-file FILE`, once it
# has written it (within five seconds).
modem_port() {
  for i in $(seq 100); do [ -s "$1" ] && { cat "$1"; return 0; }; sleep 0.05; done
  return 1
}

# scripted_modem DIR LOG [OPTION...]: the virtual modem on DIR/COM1 (twmodem -l 1 and the
# options), its log in LOG and its script read from DIR/script, which fd 7 keeps open
# (`echo "data 2400" >&7`); back once the line is there. stop_scripted_modem ends it.
scripted_modem() {
  sm_dir=$1 sm_log=$2; shift 2
  rm -f "$sm_dir/script"; mkfifo "$sm_dir/script"
  (cd "$sm_dir" && exec "$TWMODEM" -l 1 "$@" < script 2> "$sm_log") &
  MODEM_PID=$!
  exec 7> "$sm_dir/script"
  for i in $(seq 100); do [ -S "$sm_dir/COM1" ] && break; sleep 0.1; done
}
stop_scripted_modem() {
  exec 7>&-
  kill "$MODEM_PID" 2>/dev/null; wait "$MODEM_PID" 2>/dev/null; MODEM_PID=
}

# new_dir NAME: a fresh directory for one case.
new_dir() { d="$E2E_ROOT/$1"; mkdir -p "$d"; echo "$d"; }

# start DIR COLS ROWS COMMAND...: a fresh tmux session running a shell in DIR. The command
# runs there; its exit status and the terminal modes after it are written to files.
start() {
  dir=$1 cols=$2 rows=$3; shift 3
  tm kill-server 2>/dev/null
  # A case run again in the same directory: wait_exit must not read the last run's end.
  rm -f "$dir/exit.code" "$dir/stty.before" "$dir/stty.after"
  E2E_N=$((E2E_N + 1))
  E2E_SOCK="$E2E_BASE-$E2E_N"  # a server of its own for each case
  tm -f /dev/null new-session -d -s e2e -x "$cols" -y "$rows" -c "$dir" "sh"
  tm set-option -t e2e status off
  sleep 0.3
  tm send-keys -t e2e "stty -g > $dir/stty.before; $* ; echo \$? > $dir/exit.code; stty -g > $dir/stty.after; echo DONE" Enter
}

screen() { tm capture-pane -t e2e -p; }

# wait_for TEXT [SECONDS]: until the screen shows TEXT.
wait_for() {
  local n=$(( ${2:-10} * 10 ))
  while [ $n -gt 0 ]; do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1; n=$((n - 1))
  done
  return 1
}

# A caller's terminal, where a test opens one: the session's second window (e2e:1).
caller() { tm capture-pane -t e2e:1 -p; }
# caller_shows PATTERN SECONDS: until the caller's window shows PATTERN (an extended regular
# expression).
caller_shows() {
  local n=$(( $2 * 10 ))
  while [ $n -gt 0 ]; do caller | grep -qE -- "$1" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}

# wait_exit DIR [SECONDS]: until the command has ended; prints its exit status.
wait_exit() {
  local n=$(( ${2:-10} * 10 ))
  while [ $n -gt 0 ]; do
    [ -s "$1/exit.code" ] && [ -s "$1/stty.after" ] && { cat "$1/exit.code"; return 0; }
    sleep 0.1; n=$((n - 1))
  done
  echo timeout
}

# modes_restored DIR: the terminal's modes after are those before.
# The day's log as text (CR line ends dropped), for grep.
daily_log() { cat "$1"/*.TWK 2>/dev/null | tr -d '\r'; }
# wait_file FILE TEXT [SECONDS]: until FILE holds TEXT (10 s when not said).
wait_file() {
  local n=$(( ${3:-10} * 10 ))
  while [ $n -gt 0 ]; do
    grep -qaF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1; n=$((n - 1))
  done
  return 1
}

modes_restored() { cmp -s "$1/stty.before" "$1/stty.after"; }

cursor_visible() { [ "$(tm display -p -t e2e '#{cursor_flag}')" = 1 ]; }

key() { tm send-keys -t e2e "$@"; sleep 0.15; }
