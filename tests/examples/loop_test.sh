#!/bin/sh
# The operator's loop script against configurations with other rates and modifiers and
# against every way a switch ends: for each case a stand-in switch on PATH ends with a list
# of exit codes, and the loop must run the BBS (with the right speed), the BBS locally, the
# right event or the mailer, start the switch again after the right wait, or stop.
#
# Time is the test's own: `date` and `sleep` on PATH read and advance a clock in a file, so
# the back-off's waits are seen exactly ("wait 1,wait 2,...") and a switch that "runs for
# 70 s" costs nothing.
#
#   loop_test.sh TWCONFIG LOOP_SCRIPT
set -u
TWCONFIG=$1
LOOP=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
bin="$work/bin"
mkdir "$bin"

# The stand-in switch: each start takes the first line of ./codes,
# "CODE [ran=SECONDS] [NAME=VALUE] [sta=WHAT] [stapid=PID] [staexit=CODE]", lets SECONDS
# pass on the clock, changes that field of the configuration when one is given (as an
# event's job might), writes TARNWICK.STA as the switch does before it ends when sta= is
# given, and ends with CODE (0 when the list is used up); CODE "TERM" or "KILL" ends it by
# that signal. WHAT is the handover recorded: caller:SPEED, local, event:N,
# mailer:TYPE[:SPEED], or waiting (a record with no handover); the record names the fake's
# own pid and CODE unless stapid= or staexit= says otherwise, and belongs to the fake's
# user unless staowner= names another. Without sta= the file is left
# as it was. It says which options it was given, when any.
cat > "$bin/tarnwick" <<'FAKE'
#!/bin/sh
echo run >> runs
[ $# -gt 0 ] && echo "switch $*"
line=$(head -n 1 codes); tail -n +2 codes > codes.next; mv codes.next codes
set -- $line
code=${1:-0}; shift 2>/dev/null
sta="" sta_pid=$$ sta_exit=$code sta_owner=""
for word in "$@"; do
  case "$word" in
    ran=*) echo $(( $(cat "$CLOCK") + ${word#ran=} )) > "$CLOCK" ;;
    sta=*) sta=${word#sta=} ;;
    stapid=*) sta_pid=${word#stapid=} ;;
    staexit=*) sta_exit=${word#staexit=} ;;
    staowner=*) sta_owner=${word#staowner=} ;;
    *=*) "$TWCONFIG" --raw --set "$word" TARNWICK.CFG 2> /dev/null ;;
  esac
done
if [ -n "$sta" ]; then
  kind=${sta%%:*} rest=${sta#*:}
  case $kind in
    caller) printf 'state=in-call\ndetail=connect %s bps\nspeed=%s\nhandover=caller\n' "$rest" "$rest" ;;
    local) printf 'state=in-call\ndetail=local logon\nhandover=local\n' ;;
    event) printf 'state=in-event\ndetail=event #%s\nhandover=event\nevent=%s\n' "$rest" "$rest" ;;
    mailer) printf 'state=in-call\nmailer=%s\nspeed=%s\nhandover=mailer\n' "${rest%%:*}" \
              "$(echo "$rest" | sed -n 's/^[^:]*://p')" ;;
    waiting) printf 'state=waiting\n' ;;
  esac > TARNWICK.STA.new
  # A handover names the parent too, as the switch does: the loop, or a wrapper around it.
  [ "$kind" = waiting ] || printf 'exit=%s\nsupervisor=%s\n' "$sta_exit" "$PPID" >> TARNWICK.STA.new
  echo "pid=$sta_pid" >> TARNWICK.STA.new
  [ -z "$sta_owner" ] || chown "$sta_owner" TARNWICK.STA.new
  mv TARNWICK.STA.new TARNWICK.STA
fi
case "$code" in
  TERM|KILL) kill -s "$code" $$ ;;
esac
exit "$code"
FAKE
# A wrapper of the sysop's that runs the switch as its child and passes its code on.
cat > "$bin/wrapped-tarnwick" <<'FAKE'
#!/bin/sh
tarnwick "$@"
exit $?
FAKE
# The clock: date +%s prints it, sleep N advances it by N and says "wait N". After each
# wait ./heal runs, when there is one: the fault clears while the loop waits. The 40th wait
# ends the loop.
cat > "$bin/date" <<'FAKE'
#!/bin/sh
cat "$CLOCK"
FAKE
cat > "$bin/sleep" <<'FAKE'
#!/bin/sh
echo $(( $(cat "$CLOCK") + $1 )) > "$CLOCK"
echo "wait $1"
if [ -f heal ]; then sh heal; fi
# A loop that never stops waiting is a failure to see, not a test that runs into its timeout.
echo x >> sleeps
[ "$(wc -l < sleeps)" -lt 40 ] || kill "$PPID"
FAKE
# twline as the loop runs it: says its options and runs the command after "--".
cat > "$bin/twline" <<'FAKE'
#!/bin/sh
args=""
while [ $# -gt 0 ] && [ "$1" != -- ]; do args="$args $1"; shift; done
shift
echo "twline$args"
exec "$@"
FAKE
chmod +x "$bin"/*

# What the loop did, one entry per action, in order: "bbs SPEED", "mailer TYPE SPEED",
# "event N", "job N", "wait N", "twline ARGS", "switch ARGS", "why CODE" (a start again
# after CODE, "why noconfig" when twconfig found no configuration), "unconfirmed CODE" (a
# branch's code that no record confirms), "refused REASON" (a settings file or loop script
# not used), "stop CODE" (a code the switch never gives), "quit"; then the loop's exit code
# and how often the switch started.
summary() {
  sed -n -e 's/^\(bbs .*\)$/\1/p' -e 's/^\(mailer .*\)$/\1/p' -e 's/^\(job .*\)$/\1/p' \
         -e 's/^\(wait .*\)$/\1/p' -e 's/^\(twline.*\)$/\1/p' -e 's/^\(switch .*\)$/\1/p' \
         -e 's/.*event \([0-9]*\) has no command.*/event \1/p' \
         -e 's/.*(code \([0-9]*\)); starting.*/why \1/p' \
         -e 's/.*file error \([0-9]*\) (.*); starting.*/why \1/p' \
         -e 's/.*no configuration to start.*/why noconfig/p' \
         -e 's/.*code \([0-9]*\) is .*: not taken as a handover$/unconfirmed \1/p' \
         -e 's/.* not used: \(.*\); stopping (code 251)$/refused \1/p' \
         -e 's/.*ended with code \([0-9]*\), which it never gives.*/stop \1/p' \
         -e 's/.*ended with code 0 (quit.*/quit/p' "$1" | paste -sd, -
}

# check NAME "FIELD=VALUE ..." (the record's own numbers) "ENV=VALUE ..." "CODE LINES (;-separated)" EXPECTED [SETUP]
# SETUP is shell run in the node's directory before the loop starts.
check() {
  name=$1 fields=$2 env=$3 codes=$4 want=$5 setup=${6:-}
  dir="$work/case"
  rm -rf "$dir" && mkdir "$dir"
  if [ "$fields" != "none" ]; then
    args=""
    for f in $fields; do args="$args --set $f"; done
    # shellcheck disable=SC2086
    (cd "$dir" && "$TWCONFIG" --raw $args TARNWICK.CFG 2> /dev/null) || { echo "FAIL $name: twconfig"; failures=$((failures + 1)); return; }
  fi
  echo "$codes" | tr ';' '\n' > "$dir/codes"
  echo 1000 > "$dir/clock"
  [ -z "$setup" ] || (cd "$dir" && eval "$setup")
  (cd "$dir" && env PATH="$bin:$PATH" CLOCK="$dir/clock" TWCONFIG="$TWCONFIG" BBS="echo bbs" \
     $env timeout 20 sh "$LOOP" > out 2>&1)
  rc=$?
  runs=0
  [ -f "$dir/runs" ] && runs=$(wc -l < "$dir/runs")
  got="$(summary "$dir/out"),exit=$rc,runs=$((runs))"
  if [ "$got" = "$want" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"; echo "     want $want"; echo "     got  $got"; tail -n 30 "$dir/out" | sed 's/^/     | /'
    failures=$((failures + 1))
  fi
}

# BaudRate 5 is 57600 bps (SpeedCode 6): callers 21..26, local logon 27, events 8..17.
demo="BaudRate=5 ExitCodeModifier=20"
check "57600 bps, modifier 20" "$demo" "" \
  "21 sta=caller:1200;26 sta=caller:57600;27 sta=local;8 sta=event:1;17 sta=event:10;0" \
  "bbs 1200,bbs 57600,bbs local,event 1,event 10,quit,exit=0,runs=6"
# BaudRate 0 is 1200 bps (SpeedCode 1): callers 101..106, local logon 102, events 3..12;
# 101 (a disk write error's number) is a caller's code here, and a disk write error's too.
check "1200 bps, modifier 100" "BaudRate=0 ExitCodeModifier=100" "" \
  "101 sta=caller:1200;104 sta=caller:19200;102 sta=local;3 sta=event:1;12 sta=event:10;101 sta=waiting;0" \
  "bbs 1200,bbs 19200,bbs local,event 1,event 10,unconfirmed 101,why 101,wait 1,quit,exit=0,runs=7"
# Caller codes among 128 + signal: the configuration's meaning wins, other codes there are
# the signal that ended the switch.
check "modifier 130 reaches the signal codes" "BaudRate=3 ExitCodeModifier=130" "" \
  "131 sta=caller:1200;136 sta=caller:57600;135 sta=local;6 sta=event:1;15 sta=event:10;TERM;0" \
  "bbs 1200,bbs 57600,bbs local,event 1,event 10,why 143,wait 1,quit,exit=0,runs=7"
# The switch reads a BaudRate it never writes as the fastest rate and clamps the modifier to
# 0..240; the loop must do the same.
check "out-of-range rate and modifier are clamped" "BaudRate=9 ExitCodeModifier=300" "" \
  "241 sta=caller:1200;247 sta=local;8 sta=event:1;17 sta=event:10;0" \
  "bbs 1200,bbs local,event 1,event 10,quit,exit=0,runs=5"
check "negative modifier reads as 0" "BaudRate=5 ExitCodeModifier=-5" "" \
  "2 sta=caller:2400;7 sta=local;9 sta=event:2;0" "bbs 2400,bbs local,event 2,quit,exit=0,runs=4"
check "environment overrides the file" "BaudRate=0 ExitCodeModifier=100" \
  "SPEED_CODE=6 MODIFIER=20" "22 sta=caller:2400;27 sta=local;8 sta=event:1;0" \
  "bbs 2400,bbs local,event 1,quit,exit=0,runs=4"
# An event's job may change the configuration; the next start of the switch reads it anew.
check "the configuration is read before every start" "$demo" "" \
  "8 ExitCodeModifier=100 sta=event:1;101 sta=caller:1200;0" "event 1,bbs 1200,quit,exit=0,runs=3"

# Every way a switch fails at start or at run time: said, waited for (1 s doubling to 10 s)
# and started again; only 0 stops the loop, and a code the switch never gives.
check "start-up errors and file errors: the back-off" "$demo" "" \
  "251;252;253;254;2;3;5;100;101;103;0" \
  "why 251,wait 1,why 252,wait 2,why 253,wait 4,why 254,wait 8,why 2,wait 10,why 3,wait 10,why 5,wait 10,why 100,wait 10,why 101,wait 10,why 103,wait 10,quit,exit=0,runs=11"
check "death by signal and a switch that cannot be run" "$demo" "" "KILL;TERM;126;127;0" \
  "why 137,wait 1,why 143,wait 2,why 126,wait 4,why 127,wait 8,quit,exit=0,runs=5"
# A switch that ran for a minute starts the back-off from 1 s again; a shorter run does not.
check "the back-off is back at 1 s after a 60 s run" "$demo" "" \
  "252;252;252 ran=59;252 ran=60;252;0" \
  "why 252,wait 1,why 252,wait 2,why 252,wait 4,why 252,wait 1,why 252,wait 2,quit,exit=0,runs=6"
# A caller or an event served between faults starts it from 1 s again: the switch works, and
# a caller may be on the line for the next one.
check "a call or an event between faults starts the back-off again" "$demo" "" \
  "252;252;23 sta=caller:9600;252;252;8 sta=event:1;252;0" \
  "why 252,wait 1,why 252,wait 2,bbs 9600,why 252,wait 1,why 252,wait 2,event 1,why 252,wait 1,quit,exit=0,runs=8"
check "a code the switch never gives stops the loop" "$demo" "" "42" "stop 42,exit=42,runs=1"
# No TARNWICK.CFG: twconfig cannot read it, the switch is not started, and the loop waits
# until the sysop makes one.
check "no configuration: waited for, the switch starts once there is one" "none" "" "0" \
  "why noconfig,wait 1,why noconfig,wait 2,quit,exit=0,runs=1" \
  "cat > heal <<'EOF'
echo x >> waits
[ \$(wc -l < waits) -eq 2 ] && \"\$TWCONFIG\" --set BaudRate=57600 TARNWICK.CFG > /dev/null
EOF"

# The mailer: run for 248..250 with the type and the speed TARNWICK.STA names (the
# configured rate when it names none), and the switch told to hand mailer calls over only
# when there is a mailer.
check "mailer calls go to MAILER with the call's speed" "$demo" "" \
  "248 sta=mailer:EMSI:9600;249 sta=mailer:YooHoo:9600;250 sta=mailer:TSYNC;0" \
  "switch --mailer,mailer EMSI 9600,switch --mailer,mailer YooHoo 9600,switch --mailer,mailer TSYNC 57600,switch --mailer,quit,exit=0,runs=4" \
  "echo \"MAILER='echo mailer'\" > tarnwick-loop.conf"
# Without a BBS a caller is still hung up (twline drops DTR as it ends), whatever the line.
check "without a BBS the caller is hung up" "$demo" "BBS=" "23 sta=caller:9600;27 sta=local;0" \
  "twline -l 1,wait 2,wait 2,quit,exit=0,runs=3"
check "without MAILER the switch is not asked for mailer calls" "$demo" "" \
  "248 sta=mailer:EMSI:2400;0" \
  "quit,exit=0,runs=2"
# The node's own settings file: its BBS, event commands, twline and switch options win over
# the environment; on a line that is not a tty the BBS and the mailer run under twline.
check "the node's settings file" "$demo" "BBS=wrong" \
  "24 sta=caller:19200;9 sta=event:2;248 sta=mailer:EMSI;0" \
  "switch --mailer --keep-logs 7,twline --keep-dtr -l 1,bbs 19200,switch --mailer --keep-logs 7,job 2,switch --mailer --keep-logs 7,twline --keep-dtr -l 1,mailer EMSI 57600,switch --mailer --keep-logs 7,quit,exit=0,runs=4" \
  "touch COM1; cat > tarnwick-loop.conf <<'EOF'
BBS='echo bbs'
MAILER='echo mailer'
EVENT_2='echo job 2'
TWLINE_ARGS=--keep-dtr
TARNWICK_ARGS='--keep-logs 7'
EOF"

# Codes that meet: the branch is the one the record of the switch this loop started and the
# code agree on. BaudRate 3 is 19200 bps (SpeedCode 4): callers 21..26, the local logon 25,
# events 6..15; a caller at 38400 ends with 25 too. With modifier 140 at 57600 bps a caller
# at 9600 ends with 143, the code of a switch ended by SIGTERM.
c19200="BaudRate=3 ExitCodeModifier=20"
c140="BaudRate=5 ExitCodeModifier=140"
mailer_conf="echo \"MAILER='echo mailer'\" > tarnwick-loop.conf"
check "19200 bps, modifier 20: caller, local logon, event and mailer by their records" "$c19200" "" \
  "25 sta=caller:38400;25 sta=local;6 sta=event:1;248 sta=mailer:EMSI:38400;0" \
  "switch --mailer,bbs 38400,switch --mailer,bbs local,switch --mailer,event 1,switch --mailer,mailer EMSI 38400,switch --mailer,quit,exit=0,runs=5" \
  "$mailer_conf"
check "modifier 140: a SIGTERM'd switch is no caller, a caller at 9600 is" "$c140" "" \
  "TERM sta=waiting;143 sta=caller:9600;0" \
  "unconfirmed 143,why 143,wait 1,bbs 9600,quit,exit=0,runs=3"
check "modifier 140: the last switch's record does not speak for one killed before its own" \
  "$c140" "" "143 sta=caller:9600;TERM;0" \
  "bbs 9600,unconfirmed 143,why 143,wait 1,quit,exit=0,runs=3"
check "a record of another pid, of another code, of no handover: the back-off" "$c19200" "" \
  "25 sta=local stapid=1;25 sta=caller:38400 staexit=26;25 sta=waiting;0" \
  "unconfirmed 25,why 25,wait 1,unconfirmed 25,why 25,wait 2,unconfirmed 25,why 25,wait 4,quit,exit=0,runs=4"
check "no record at all, and records whose handover the code is not" "$c19200" "" \
  "25;25 sta=event:3;25 sta=caller:9600;0" \
  "unconfirmed 25,why 25,wait 1,unconfirmed 25,why 25,wait 2,unconfirmed 25,why 25,wait 4,quit,exit=0,runs=4"
check "a mailer's code with a caller's record" "$demo" "" "248 sta=caller:9600;0" \
  "switch --mailer,unconfirmed 248,why 248,wait 1,switch --mailer,quit,exit=0,runs=2" "$mailer_conf"
check "a switch run by a wrapper: its record names the wrapper as its parent" "$c19200" \
  "TARNWICK=wrapped-tarnwick" "25 sta=local;25;0" \
  "bbs local,unconfirmed 25,why 25,wait 1,quit,exit=0,runs=3"
if [ "$(id -u)" = 0 ]; then
  check "a record of another user's is no record" "$c19200" "" "25 sta=local staowner=65534;0" \
    "unconfirmed 25,why 25,wait 1,quit,exit=0,runs=2"
fi

# The node's settings file and its own loop script are used only when no other user can have
# written them or put them there; else the loop says why and ends with 251, before it runs
# anything. The settings file below says so and ends the loop with 7 when it is read.
conf="printf 'echo \"bbs read\"; exit 7\n' > tarnwick-loop.conf"
check "a settings file others can write is not read" "$demo" "" "0" \
  "refused ./tarnwick-loop.conf can be written by others than its owner (mode 666; chmod go-w it),exit=251,runs=0" \
  "$conf; chmod 666 tarnwick-loop.conf"
check "nor one in a directory others can write" "$demo" "" "0" \
  "refused its directory . can be written by others (mode 777) and is not sticky (chmod +t or go-w it),exit=251,runs=0" \
  "$conf; chmod 777 ."
check "a sticky directory others can write keeps it" "$demo" "" "0" "bbs read,exit=7,runs=0" \
  "$conf; chmod 1777 ."
check "a link of the user's own to a file of the user's own is followed" "$demo" "" "0" \
  "bbs read,exit=7,runs=0" "mkdir keep && $conf && mv tarnwick-loop.conf keep/node.conf && ln -s keep/node.conf tarnwick-loop.conf"
check "a link to a file others can write is not" "$demo" "" "0" \
  "refused ./keep/node.conf can be written by others than its owner (mode 666; chmod go-w it),exit=251,runs=0" \
  "mkdir keep && $conf && mv tarnwick-loop.conf keep/node.conf && chmod 666 keep/node.conf && ln -s keep/node.conf tarnwick-loop.conf"
check "a link into a directory others can write is not" "$demo" "" "0" \
  "refused its directory ./keep can be written by others (mode 777) and is not sticky (chmod +t or go-w it),exit=251,runs=0" \
  "mkdir keep && $conf && mv tarnwick-loop.conf keep/node.conf && chmod 777 keep && ln -s keep/node.conf tarnwick-loop.conf"
check "a settings file that is no regular file is not read" "$demo" "" "0" \
  "refused ./tarnwick-loop.conf is not a regular file,exit=251,runs=0" "mkdir tarnwick-loop.conf"
# The group's write bit counts when the group has another member (nogroup is nobody's own
# group, and others'); in a group of the owner's alone (root's, here) it lets no one in.
if [ "$(id -u)" = 0 ]; then
  check "a group-writable settings file of a group others are in is not read" "$demo" "" "0" \
    "refused ./tarnwick-loop.conf can be written by others than its owner (mode 664; chmod go-w it),exit=251,runs=0" \
    "$conf; chgrp 65534 tarnwick-loop.conf; chmod 664 tarnwick-loop.conf"
  check "nor one in such a group-writable directory" "$demo" "" "0" \
    "refused its directory . can be written by others (mode 775) and is not sticky (chmod +t or go-w it),exit=251,runs=0" \
    "$conf; chgrp 65534 .; chmod 775 ."
  check "a group-writable file and directory of the owner's own group are read" "$demo" "" "0" \
    "bbs read,exit=7,runs=0" "$conf; chgrp 0 . tarnwick-loop.conf; chmod 664 tarnwick-loop.conf; chmod 775 ."
fi
node_copy="echo 'echo \"bbs from the node copy\"' > tarnwick-loop.sh"
check "the node's own loop script runs instead" "$demo" "TARNWICK_NODE_LOOP=./tarnwick-loop.sh" "0" \
  "bbs from the node copy,exit=0,runs=0" "$node_copy"
check "unless others can write it" "$demo" "TARNWICK_NODE_LOOP=./tarnwick-loop.sh" "0" \
  "refused ./tarnwick-loop.sh can be written by others than its owner (mode 646; chmod go-w it),exit=251,runs=0" \
  "$node_copy; chmod 646 tarnwick-loop.sh"
check "without one, this script runs" "$demo" "TARNWICK_NODE_LOOP=./tarnwick-loop.sh" "0" \
  "quit,exit=0,runs=1"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
