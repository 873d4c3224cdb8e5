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
#   2, 3, 5, 100, 101, 103              a file error                         | switch again
#   126, 127                            the switch cannot be run             |
#   128 + N                             the switch was ended by signal N    /
#   anything else                       not a code the switch gives: stop with it
#
# These codes can meet: with 19200 bps and modifier 20 a caller at 38400 ends with 25, the
# local logon's code; with modifier 140 a caller at 9600 ends with 143, the code of a switch
# ended by SIGTERM (twconfig and twsetup warn of such a configuration). So the code alone
# does not decide: before it hands anything over, the switch writes in TARNWICK.STA what it
# hands over (handover=caller, mailer, local or event, the speed, the mailer, the event) with
# the code it ends with and its pid, and a branch runs only when that record, of the switch
# this loop started, and the code agree. A code that no record confirms (a switch killed by
# a signal, a record of another process or of another code, no record) is taken for what
# else it means, a fault, and waited for like one, with a line that says why.
#
# The wait before a start again is 1 s, doubled after each one up to 10 s, and back to 1 s
# once a switch has run for 60 s or has served a call, an event or a mailer (on a busy node
# each call is a short run of its own, and a caller may be waiting on the line for the next): a line that comes back (a modem plugged in, a serial
# server up, space on the disk again) brings the node back within seconds, and a fault that
# stays costs one start every 10 s. A failed read of TARNWICK.CFG by twconfig below is
# waited for the same way.
#
# SPEED_CODE, MODIFIER and PORT (the COM port, 1..4) are read from TARNWICK.CFG through
# twconfig before every start of the switch, with the switch's own clamps, so the script and
# the switch always agree; set them in the environment only to override the file.
#
# The node's own settings: ./tarnwick-loop.conf, when the node's directory has one, is read
# (as shell assignments) once at start, after the environment, so its values win. It runs as
# this script's user, so it is read only when it belongs to that user or to root, no other
# user can write it, and none can replace it (its directory is not writable by others, or
# is sticky, and belongs to that user or root; a link likewise, every link on the way);
# else the script says why on standard error and ends with 251, the code of a configuration
# that cannot be read:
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
# TARNWICK_NODE_LOOP=./tarnwick-loop.sh in the environment (the systemd unit sets it) names
# the node's own copy of this script: when it is there it runs instead, under the same rule
# as the settings file.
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
# The switch is given this standard input below; a closed one would stop it from starting.
{ : <&0; } 2> /dev/null || exec < /dev/null

say() { echo "tarnwick-loop: $*"; }

me=$(id -u)

# others_write UID GID MODE: whether users other than UID may write what has that owner,
# group and mode: by the bits for others, or by the group's when the group has a member
# besides UID (listed in the group, or a user whose own group it is). A user's private
# group (umask 002) lets no one else in.
others_write() {
  [ $((0$3 & 002)) -eq 0 ] || return 0
  [ $((0$3 & 020)) -ne 0 ] || return 1
  owner_name=$(getent passwd "$1" | cut -d: -f1)
  for m in $(getent group "$2" | cut -d: -f4 | tr ',' ' '); do
    [ "$m" = "$owner_name" ] || return 0
  done
  getent passwd | awk -F: -v g="$2" -v u="$1" '$4 == g && $3 != u { o = 1 } END { exit !o }'
}

# whose_dir DIR: empty when no other user can change which files DIR holds (it belongs to
# root or to this user, and others cannot write it, or it is sticky), else why not.
whose_dir() {
  # shellcheck disable=SC2046
  set -- "$1" $(stat -L -c '%u %g %a' -- "$1" 2>/dev/null)
  [ $# -eq 4 ] || { echo "its directory $1 cannot be looked at"; return; }
  if [ "$2" != 0 ] && [ "$2" != "$me" ]; then
    echo "its directory $1 belongs to uid $2, who could replace it"
  elif others_write "$2" "$3" "$4" && [ $((0$4 & 01000)) -eq 0 ]; then
    echo "its directory $1 can be written by others (mode $4) and is not sticky (chmod +t or go-w it)"
  fi
}

# untrusted FILE: empty when FILE may be run as this user: every link on the way and the
# file itself belong to root or to this user, the file is a regular file no other user can
# write, and no directory on the way lets another user replace one of them. Else why not.
# Links need no mode check (no one can change a link, only replace it in its directory).
untrusted() {
  p=$1 hops=0
  while :; do
    d=$(dirname -- "$p")
    while :; do
      why=$(whose_dir "$d")
      [ -z "$why" ] || { echo "$why"; return; }
      case $d in / | .) break ;; esac
      d=$(dirname -- "$d")
    done
    # shellcheck disable=SC2046
    set -- $(stat -c '%u %g %a' -- "$p" 2>/dev/null)
    [ $# -eq 3 ] || { echo "$p is not there"; return; }
    if [ "$1" != 0 ] && [ "$1" != "$me" ]; then
      echo "$p belongs to uid $1, not to root or to uid $me who runs this"; return
    fi
    [ -L "$p" ] || break
    hops=$((hops + 1))
    [ "$hops" -le 8 ] || { echo "$p: more than 8 links"; return; }
    t=$(readlink -- "$p")
    case $t in /*) p=$t ;; *) p=$(dirname -- "$p")/$t ;; esac
  done
  if [ ! -f "$p" ]; then
    echo "$p is not a regular file"
  elif others_write "$1" "$2" "$3"; then
    echo "$p can be written by others than its owner (mode $3; chmod go-w it)"
  fi
}

# trusted_or_stop FILE WHAT: returns when FILE may be run; else says why and ends the loop
# with 251, the code of a configuration that cannot be read, so the unit's restarts and the
# journal show it.
trusted_or_stop() {
  why=$(untrusted "$1")
  [ -n "$why" ] || return 0
  say "$2 $1 not used: $why; stopping (code 251)" >&2
  exit 251
}

node_loop=${TARNWICK_NODE_LOOP:-}
unset TARNWICK_NODE_LOOP
if [ -n "$node_loop" ] && { [ -e "$node_loop" ] || [ -L "$node_loop" ]; }; then
  trusted_or_stop "$node_loop" "the node's loop script"
  exec /bin/sh "$node_loop"
fi

NODE_SETTINGS=./tarnwick-loop.conf
if [ -e "$NODE_SETTINGS" ] || [ -L "$NODE_SETTINGS" ]; then
  trusted_or_stop "$NODE_SETTINGS" "the settings file"
  # shellcheck disable=SC1090
  . "$NODE_SETTINGS"
fi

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

run_mailer() {  # $1: EMSI, YooHoo or TSYNC; $2: the speed in bps
  if [ -z "$MAILER" ]; then
    say "a $1 mailer call, but no MAILER is set"
    return
  fi
  # shellcheck disable=SC2086
  on_line $MAILER "$1" "$2"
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

# configured CODE: what the configuration makes CODE mean (a caller's, the local logon's,
# an event's code), in words; empty when nothing.
configured() {
  what=""
  if [ "$1" -ge $((1 + MODIFIER)) ] && [ "$1" -le $((6 + MODIFIER)) ]; then
    what="a caller's at $(speed_of $(($1 - MODIFIER))) bps"
  fi
  [ "$1" -ne "$local_code" ] || what="${what:+$what, }the local logon's"
  if [ "$1" -ge "$first_event" ] && [ "$1" -le "$last_event" ]; then
    what="${what:+$what, }event $(($1 - SPEED_CODE - 1))'s"
  fi
  echo "$what"
}

# read_handover: the handover the switch this loop started (pid $switch_pid) recorded in
# TARNWICK.STA as it ended: sets rec_pid, rec_handover, rec_exit, rec_speed, rec_mailer and
# rec_event, each only to a value of its own form, and rec_none to why there is no record.
# The record is that switch's when it names it (pid), or names it as the switch's parent
# (supervisor): a wrapper of the sysop's that runs the switch as its child.
# Only a regular file of this user's or root's is read (the switch writes it so; a name
# another user planted is not), bounded in size and time, so a FIFO cannot hold the loop.
read_handover() {
  rec_pid="" rec_parent="" rec_handover="" rec_exit="" rec_speed="" rec_mailer="" rec_event=""
  rec_none=""
  sta=TARNWICK.STA
  if [ ! -f "$sta" ] || [ -L "$sta" ]; then rec_none="no TARNWICK.STA"; return; fi
  owner=$(stat -c %u -- "$sta" 2>/dev/null)
  if [ "$owner" != 0 ] && [ "$owner" != "$me" ]; then
    rec_none="TARNWICK.STA belongs to uid $owner"; return
  fi
  record=$(timeout 5 head -c 16384 -- "$sta" 2>/dev/null)
  key() { printf '%s\n' "$record" | sed -n "s/^$1=//p" | head -n 1; }
  v=$(key pid); case $v in '' | *[!0-9]*) ;; *) rec_pid=$v ;; esac
  v=$(key supervisor); case $v in "" | *[!0-9]*) ;; *) rec_parent=$v ;; esac
  v=$(key exit); case $v in '' | *[!0-9]*) ;; *) rec_exit=$v ;; esac
  v=$(key event); case $v in [1-9] | 10) rec_event=$v ;; esac
  v=$(key handover); case $v in caller | mailer | local | event) rec_handover=$v ;; esac
  v=$(key speed); case $v in 1200 | 2400 | 9600 | 19200 | 38400 | 57600) rec_speed=$v ;; esac
  v=$(key mailer); case $v in EMSI | YooHoo | TSYNC) rec_mailer=$v ;; esac
  if [ "$rec_pid" != "$switch_pid" ] && [ "$rec_parent" != "$switch_pid" ]; then
    rec_none="TARNWICK.STA is the record of pid ${rec_pid:-?}, not of the switch (pid $switch_pid)"
  elif [ -z "$rec_handover" ]; then
    rec_none="the switch (pid $switch_pid) recorded no handover"
  elif [ "$rec_exit" != "$code" ]; then
    rec_none="the switch recorded its handover with code ${rec_exit:-?}"
  fi
}

# agreed: the branch that the record and the code agree on, as "caller SPEED", "local",
# "event N" or "mailer TYPE SPEED"; empty when they do not agree.
agreed() {
  [ -z "$rec_none" ] || return 0
  case $rec_handover in
    caller)
      speed=$(speed_of $((code - MODIFIER)))
      [ -z "$speed" ] || [ "$speed" != "$rec_speed" ] || echo "caller $speed" ;;
    local) [ "$code" -ne "$local_code" ] || echo local ;;
    event) [ -z "$rec_event" ] || [ "$code" -ne $((SPEED_CODE + 1 + rec_event)) ] ||
             echo "event $rec_event" ;;
    mailer)
      case $code:$rec_mailer in
        248:EMSI | 249:YooHoo | 250:TSYNC)
          echo "mailer $rec_mailer ${rec_speed:-$(speed_of "$SPEED_CODE")}" ;;
      esac ;;
  esac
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
  mailer_arg=""
  [ -n "$MAILER" ] && mailer_arg=--mailer
  started=$(date +%s)
  # In the background only to learn its pid, which its record must name, and waited for at
  # once; given the loop's own standard input (the keyboard), which a background command
  # would otherwise lose. Under systemd the keep-alive is the switch's to send, but
  # WATCHDOG_PID names this script: env drops it and execs the switch under the same pid.
  # shellcheck disable=SC2086
  { env -u WATCHDOG_PID "$TARNWICK" $mailer_arg $TARNWICK_ARGS <&3 3<&- & } 3<&0
  switch_pid=$!
  wait "$switch_pid"
  code=$?
  read_handover
  branch=$(agreed)
  meant=""
  if [ -z "$branch" ] && [ "$code" -ne 0 ]; then
    meant=$(configured "$code")
    case $code in 248) meant="an EMSI mailer's" ;; 249) meant="a YooHoo mailer's" ;;
                  250) meant="a TSYNC mailer's" ;; esac
    if [ -n "$meant" ]; then
      why=${rec_none:-"TARNWICK.STA records a $rec_handover handover that code $code is not"}
      say "code $code is $meant, but $why: not taken as a handover"
    fi
  fi
  case $branch in
    "caller "*) wait_s=1; run_bbs "${branch#caller }" ;;
    local) wait_s=1; run_bbs local ;;
    "event "*) wait_s=1; run_event "${branch#event }" ;;
    "mailer "*) wait_s=1
      # shellcheck disable=SC2086
      run_mailer ${branch#mailer } ;;
    *)
      case "$code" in
        0)
          say "the switch ended with code 0 (quit or the daily shut-down); stopping"
          exit 0 ;;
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
          if [ -n "$meant" ]; then
            restart_later "no handover to run (code $code)"
          else
            say "the switch ended with code $code, which it never gives; stopping"
            exit "$code"
          fi ;;
      esac ;;
  esac
done
