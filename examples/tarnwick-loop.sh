#!/bin/sh
# The operator's loop: runs the switch, reads its exit code, runs the BBS, the mailer or the
# event it asks for, and starts the switch again. Run it in the directory that holds
# TARNWICK.CFG (a node's directory).
#
# The exit codes, with SPEED_CODE the configured rate's number plus one (1200 = 1 ... 57600
# = 6) and MODIFIER the configured exit code modifier, the configured meanings first:
#
#   0                                   quit (Alt-X) or the daily shut-down: stop
#   1 + MODIFIER .. 6 + MODIFIER        a caller connected at 1200, 2400, 9600, 19200,
#                                       38400 or 57600 bps: run the BBS on the line
#   SPEED_CODE + MODIFIER + 1           local logon (Alt-B): run the BBS locally
#   SPEED_CODE + 2 .. SPEED_CODE + 11   event 1 .. 10 (scheduled or Alt-F): run it
#   248, 249, 250                       a mailer call (EMSI, YooHoo, TSYNC): run MAILER
#   251                                 the configuration cannot be read    \
#   252                                 the line cannot be opened            | say which,
#   253                                 the line is held by another program  | wait and
#   254                                 an unknown or malformed option       | start the
#   2, 3, 5, 100, 101, 103              a file error, where no configured    | switch again
#                                       code above has the number            |
#   126, 127                            the switch cannot be run             |
#   128 + N                             the switch was ended by signal N    /
#   anything else                       not a code the switch gives: stop with it
#
# The wait before a start again is 1 s, doubled after each one up to 10 s, and back to 1 s
# once a switch has run for 60 s or has served a call, an event or a mailer (on a busy node
# each call is a short run of its own, and a caller may be waiting on the line for the next): a line that comes back (a modem plugged in, a serial
# server up, space on the disk again) brings the node back within seconds, and a fault that
# stays costs one start every 10 s. A failed read of TARNWICK.CFG by twconfig below is
# waited for the same way. Choose the rate and the modifier so the ranges do not meet (the
# demo uses 57600 bps and modifier 20: callers 21..26, local logon 27, events 8..17); a file
# error whose number a configured range takes cannot be told from that code, and the loop
# says at start which those are.
#
# SPEED_CODE, MODIFIER and PORT (the COM port, 1..4) are read from TARNWICK.CFG through
# twconfig before every start of the switch, with the switch's own clamps, so the script and
# the switch always agree; set them in the environment only to override the file.
#
# The node's own settings: ./tarnwick-loop.conf, when the node's directory has one, is read
# (as shell assignments) once at start, after the environment, so its values win:
#
#   BBS="/opt/bbs/run"        the BBS command; given the speed in bps or "local"
#   MAILER="/opt/mail/answer" the mailer for 248..250; given EMSI, YooHoo or TSYNC and the
#                             speed. Only with MAILER set is the switch asked (--mailer)
#                             to hand mailer calls over.
#   EVENT_1="/opt/bbs/nightly"  the command for event 1 (EVENT_2 .. EVENT_10 likewise)
#   TWLINE_ARGS="--keep-dtr"  options for twline, wherever it runs the BBS or the mailer
#   TARNWICK_ARGS="--keep-logs 30"  options for the switch
#   USE_TWLINE=auto           see below
#
# The BBS is a terminal program. On a real modem (the line a tty: /dev/ttyS<n-1>, or ./COMn
# a link to a tty device) it is run as it is, and opens the port itself as BBS programs do.
# On a line that is not a tty (./COMn a socket to the virtual modem or a serial server, or
# an rfc2217:// address file) there is no device to open: the loop runs the BBS under
# twline, which opens the line as the switch does and gives the BBS a terminal (standard
# input, output and error) joined to it. A carrier loss reaches the BBS as SIGHUP, and when
# the BBS ends, twline drops DTR so that the modem hangs up. USE_TWLINE=yes runs every BBS
# that way, also on a tty (for a BBS that only knows its standard input and output);
# USE_TWLINE=no never. The mailer is run the same way.
TARNWICK=${TARNWICK:-tarnwick}
TWCONFIG=${TWCONFIG:-twconfig}
TWLINE=${TWLINE:-twline}
USE_TWLINE=${USE_TWLINE:-auto}  # auto (when the line is not a tty), yes or no
BBS=${BBS:-}
MAILER=${MAILER:-}
TWLINE_ARGS=${TWLINE_ARGS:-}
TARNWICK_ARGS=${TARNWICK_ARGS:-}

NODE_SETTINGS=./tarnwick-loop.conf
if [ -f "$NODE_SETTINGS" ]; then
  # shellcheck disable=SC1090
  . "$NODE_SETTINGS"
fi

say() { echo "tarnwick-loop: $*"; }

line_is_tty() {  # what the switch opens: ./COMn when it exists, else /dev/ttyS<n-1>
  if [ -e "./COM$PORT" ]; then [ -c "./COM$PORT" ]; else return 0; fi
}

use_twline() {
  [ "$USE_TWLINE" = yes ] || { [ "$USE_TWLINE" = auto ] && ! line_is_tty; }
}

# on_line COMMAND ARG...: runs a program that takes the call, under twline where the line
# needs it, and says how it ended.
on_line() {
  if use_twline; then
    # shellcheck disable=SC2086
    $TWLINE $TWLINE_ARGS -l "$PORT" -- "$@"
  else
    "$@"
  fi
  say "$1 ended with code $?"
}

run_bbs() {  # $1: the caller's speed in bps, or "local"
  if [ -z "$BBS" ]; then
    say "no BBS set (BBS=...); a caller at $1 would be served here"
    # Nobody else hangs up on this caller: the switch, coming back, would send its init
    # string to him as data and the line would stay busy until he gave up.
    if [ "$1" != local ]; then $TWLINE -l "$PORT" -- sleep 2; else sleep 2; fi
  elif [ "$1" = local ]; then
    $BBS local
  else
    say "a caller at $1 bps: running $BBS"
    # shellcheck disable=SC2086
    on_line $BBS "$1"
  fi
}

state_speed() {  # the connect rate TARNWICK.STA names (speed=), else the configured one
  s=$(sed -n 's/^speed=\([0-9][0-9]*\).*/\1/p' TARNWICK.STA 2>/dev/null | head -n 1)
  echo "${s:-$(speed_of "$SPEED_CODE")}"
}

run_mailer() {  # $1: EMSI, YooHoo or TSYNC
  if [ -z "$MAILER" ]; then
    say "a $1 mailer call, but no MAILER is set"
    return
  fi
  # shellcheck disable=SC2086
  on_line $MAILER "$1" "$(state_speed)"
}

run_event() {  # $1: the event number 1..10
  case "$1" in
    # 1) your nightly maintenance here ;;
    *)
      eval "job=\${EVENT_$1:-}"
      if [ -n "$job" ]; then
        $job
        say "event $1 ended with code $?"
      else
        say "event $1 has no command; nothing to do"
      fi
      ;;
  esac
}

speed_of() {  # connect code 1..6 to bps
  case "$1" in
    1) echo 1200 ;; 2) echo 2400 ;; 3) echo 9600 ;;
    4) echo 19200 ;; 5) echo 38400 ;; 6) echo 57600 ;;
  esac
}

fixed_speed_code=${SPEED_CODE:-}
fixed_modifier=${MODIFIER:-}
fixed_port=${PORT:-}

config_value() {  # $1: a working value of the switch, as twconfig --get names it
  if ! "$TWCONFIG" --get "$1"; then
    say "cannot read $1 from TARNWICK.CFG in $(pwd) (run twsetup there)" >&2
    return 1
  fi
}

# configured CODE: whether the configuration gives CODE a meaning (caller, logon, event).
configured() {
  { [ "$1" -ge $((1 + MODIFIER)) ] && [ "$1" -le $((6 + MODIFIER)) ]; } ||
    [ "$1" -eq "$local_code" ] ||
    { [ "$1" -ge "$first_event" ] && [ "$1" -le "$last_event" ]; }
}

file_error_name() {
  case "$1" in
    2) echo "file not found" ;; 3) echo "path not found" ;; 5) echo "access denied" ;;
    100) echo "disk read error" ;; 101) echo "disk write error" ;; 103) echo "file not open" ;;
  esac
}

signal_name() {
  n=$(kill -l "$1" 2>/dev/null) && echo "SIG$n" || echo "signal $1"
}

# The back-off: how long to wait before the next start, and when the last start was.
wait_s=1
max_wait_s=10
settled_s=60
started=0
shadowed_said=""

restart_later() {  # $1: why, in a few words
  if [ "$started" -gt 0 ] && [ $(($(date +%s) - started)) -ge "$settled_s" ]; then wait_s=1; fi
  say "$1; starting the switch again in $wait_s s"
  sleep "$wait_s"
  wait_s=$((wait_s * 2))
  [ "$wait_s" -le "$max_wait_s" ] || wait_s=$max_wait_s
}

while :; do
  if ! SPEED_CODE=${fixed_speed_code:-$(config_value switch.SpeedCode)} ||
     ! MODIFIER=${fixed_modifier:-$(config_value switch.ExitCodeModifier)} ||
     ! PORT=${fixed_port:-$(config_value switch.PortNumber)}; then
    started=0
    restart_later "no configuration to start the switch with"
    continue
  fi
  local_code=$((SPEED_CODE + MODIFIER + 1))
  first_event=$((SPEED_CODE + 2))
  last_event=$((SPEED_CODE + 11))
  shadowed=""
  for n in 2 3 5 100 101 103; do
    if configured "$n"; then shadowed="$shadowed $n"; fi
  done
  if [ -n "$shadowed" ] && [ "$shadowed" != "$shadowed_said" ]; then
    say "the configured codes take$shadowed: a file error with that number is taken for them"
  fi
  shadowed_said=$shadowed
  mailer_arg=""
  [ -n "$MAILER" ] && mailer_arg=--mailer
  started=$(date +%s)
  # Under systemd the keep-alive is the switch's to send: WATCHDOG_PID names this script.
  # shellcheck disable=SC2086
  env -u WATCHDOG_PID "$TARNWICK" $mailer_arg $TARNWICK_ARGS
  code=$?
  if [ "$code" -eq 0 ]; then
    say "the switch ended with code 0 (quit or the daily shut-down); stopping"
    exit 0
  elif [ "$code" -ge $((1 + MODIFIER)) ] && [ "$code" -le $((6 + MODIFIER)) ] &&
       [ "$code" -ne "$local_code" ]; then
    wait_s=1
    run_bbs "$(speed_of $((code - MODIFIER)))"
  elif [ "$code" -eq "$local_code" ]; then
    wait_s=1
    run_bbs local
  elif [ "$code" -ge "$first_event" ] && [ "$code" -le "$last_event" ]; then
    wait_s=1
    run_event $((code - SPEED_CODE - 1))
  else
    case "$code" in
      248) wait_s=1; run_mailer EMSI ;;
      249) wait_s=1; run_mailer YooHoo ;;
      250) wait_s=1; run_mailer TSYNC ;;
      251) restart_later "the switch cannot read its configuration (code 251)" ;;
      252) restart_later "the switch cannot open its line (code 252)" ;;
      253) restart_later "another program holds the line (code 253)" ;;
      254) restart_later "the switch was given an option it does not know (code 254)" ;;
      2 | 3 | 5 | 100 | 101 | 103)
        restart_later "the switch ended with file error $code ($(file_error_name "$code"))" ;;
      126 | 127) restart_later "the switch cannot be run: $TARNWICK (code $code)" ;;
      129 | 13[0-9] | 1[4-8][0-9] | 19[0-2])
        restart_later "the switch was ended by $(signal_name $((code - 128))) (code $code)" ;;
      *)
        say "the switch ended with code $code, which it never gives; stopping"
        exit "$code"
        ;;
    esac
  fi
done
