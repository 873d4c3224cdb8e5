#!/bin/sh
# The operator's loop: runs the switch, reads its exit code, runs the BBS or the event it
# asks for, and starts the switch again. Run it in the directory that holds TARNWICK.CFG.
#
# The exit codes, with SPEED_CODE the configured rate's number plus one (1200 = 1 ... 57600
# = 6) and MODIFIER the configured exit code modifier:
#
#   0                                   quit (Alt-X) or the daily shut-down: stop
#   1 + MODIFIER .. 6 + MODIFIER        a caller connected at 1200, 2400, 9600, 19200,
#                                       38400 or 57600 bps: run the BBS on the line
#   SPEED_CODE + MODIFIER + 1           local logon (Alt-B): run the BBS locally
#   SPEED_CODE + 2 .. SPEED_CODE + 11   event 1 .. 10 (scheduled or Alt-F): run it
#   2, 3, 5, 100, 101, 103              a file error (see the screen); stop
#
# Choose the rate and the modifier so the ranges do not meet (the demo uses 57600 bps and
# modifier 20: callers 21..26, local logon 27, events 8..17).
#
# SPEED_CODE, MODIFIER and PORT (the COM port, 1..4) are read from TARNWICK.CFG through
# twconfig before every start of the switch, with the switch's own clamps, so the script and
# the switch always agree; set them in the environment only to override the file. Put your
# own BBS and event commands in run_bbs and run_event below.
#
# The BBS is a terminal program. On a real modem (the line a tty: /dev/ttyS<n-1>, or ./COMn
# a link to a tty device) it is run as it is, and opens the port itself as BBS programs do.
# On a line that is not a tty (./COMn a socket to the virtual modem or a serial server, or
# an rfc2217:// address file) there is no device to open: the loop runs the BBS under
# twline, which opens the line as the switch does and gives the BBS a terminal (standard
# input, output and error) joined to it. A carrier loss reaches the BBS as SIGHUP, and when
# the BBS ends, twline drops DTR so that the modem hangs up. USE_TWLINE=yes runs every BBS
# that way, also on a tty (for a BBS that only knows its standard input and output);
# USE_TWLINE=no never.
TARNWICK=${TARNWICK:-tarnwick}
TWCONFIG=${TWCONFIG:-twconfig}
TWLINE=${TWLINE:-twline}
USE_TWLINE=${USE_TWLINE:-auto}  # auto (when the line is not a tty), yes or no
BBS=${BBS:-}             # the BBS command; it is given the speed (or "local") as its argument

line_is_tty() {  # what the switch opens: ./COMn when it exists, else /dev/ttyS<n-1>
  if [ -e "./COM$PORT" ]; then [ -c "./COM$PORT" ]; else return 0; fi
}

run_bbs() {  # $1: the caller's speed in bps, or "local"
  if [ -z "$BBS" ]; then
    echo "tarnwick-loop: no BBS set (BBS=...); a caller at $1 would be served here"
    sleep 2
  elif [ "$1" = local ]; then
    $BBS local
  elif [ "$USE_TWLINE" = yes ] || { [ "$USE_TWLINE" = auto ] && ! line_is_tty; }; then
    $TWLINE -l "$PORT" -- $BBS "$1"
    echo "tarnwick-loop: the BBS ended with code $?"
  else
    $BBS "$1"
  fi
}

run_event() {  # $1: the event number 1..10
  case "$1" in
    # 1) your nightly maintenance here ;;
    *) echo "tarnwick-loop: event $1 has no command; nothing to do" ;;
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
    echo "tarnwick-loop: cannot read $1 from TARNWICK.CFG in $(pwd) (run twsetup there)" >&2
    exit 1
  fi
}

while :; do
  SPEED_CODE=${fixed_speed_code:-$(config_value switch.SpeedCode)} || exit 1
  MODIFIER=${fixed_modifier:-$(config_value switch.ExitCodeModifier)} || exit 1
  PORT=${fixed_port:-$(config_value switch.PortNumber)} || exit 1
  local_code=$((SPEED_CODE + MODIFIER + 1))
  first_event=$((SPEED_CODE + 2))
  last_event=$((SPEED_CODE + 11))
  "$TARNWICK"
  code=$?
  if [ "$code" -eq 0 ]; then
    exit 0
  elif [ "$code" -ge $((1 + MODIFIER)) ] && [ "$code" -le $((6 + MODIFIER)) ] &&
       [ "$code" -ne "$local_code" ]; then
    run_bbs "$(speed_of $((code - MODIFIER)))"
  elif [ "$code" -eq "$local_code" ]; then
    run_bbs local
  elif [ "$code" -ge "$first_event" ] && [ "$code" -le "$last_event" ]; then
    run_event $((code - SPEED_CODE - 1))
  elif [ "$code" -ge 128 ] && [ "$code" -le 192 ]; then
    # After the configured codes: a modifier above 121 puts callers among these.
    echo "tarnwick-loop: the switch was stopped by signal $((code - 128))"
    exit "$code"
  else
    echo "tarnwick-loop: the switch ended with code $code (a file error?); stopping"
    exit "$code"
  fi
done
