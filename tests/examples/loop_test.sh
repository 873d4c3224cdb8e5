#!/bin/sh
# The operator's loop script against configurations with other rates and modifiers: for each,
# a stand-in switch ends with a list of exit codes, and the loop must run the BBS for a
# caller (with the right speed), the BBS locally for a local logon, the right event, or stop.
# The loop reads SPEED_CODE and MODIFIER from TARNWICK.CFG through twconfig before every
# start of the switch (with the switch's clamps); the environment still overrides them.
#
#   loop_test.sh TWCONFIG LOOP_SCRIPT
set -u
TWCONFIG=$1
LOOP=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-in switch: each start takes the first line of ./codes, "CODE [NAME=VALUE]",
# changes that field of the configuration when one is given (as an event's job might),
# counts the start in ./runs and ends with CODE (0 when the list is used up).
cat > "$work/fake-tarnwick" <<'FAKE'
#!/bin/sh
echo run >> runs
line=$(head -n 1 codes); tail -n +2 codes > codes.next; mv codes.next codes
set -- $line
[ $# -gt 1 ] && "$TWCONFIG" --set "$2" TARNWICK.CFG
exit "${1:-0}"
FAKE
chmod +x "$work/fake-tarnwick"

# What the loop did, one word pair per action: "bbs SPEED", "event N", "stop CODE",
# "signal N", "noconfig"; then the loop's exit code and how often the switch started.
summary() {
  sed -n -e 's/^bbs \(.*\)$/bbs \1/p' \
         -e 's/.*event \([0-9]*\) has no command.*/event \1/p' \
         -e 's/.*ended with code \([0-9]*\).*/stop \1/p' \
         -e 's/.*stopped by signal \([0-9]*\).*/signal \1/p' \
         -e 's/.*cannot read switch\..*/noconfig/p' "$1" | paste -sd, -
}

# check NAME "FIELD=VALUE ..." "ENV=VALUE ..." "CODE LINES (;-separated)" EXPECTED
check() {
  name=$1 fields=$2 env=$3 codes=$4 want=$5
  dir="$work/case"
  rm -rf "$dir" && mkdir "$dir"
  if [ "$fields" != "none" ]; then
    args=""
    for f in $fields; do args="$args --set $f"; done
    # shellcheck disable=SC2086
    (cd "$dir" && "$TWCONFIG" $args TARNWICK.CFG) || { echo "FAIL $name: twconfig"; failures=$((failures + 1)); return; }
  fi
  echo "$codes" | tr ';' '\n' > "$dir/codes"
  (cd "$dir" && env TWCONFIG="$TWCONFIG" TARNWICK="$work/fake-tarnwick" BBS="echo bbs" $env \
     timeout 20 sh "$LOOP" > out 2>&1)
  rc=$?
  runs=0
  [ -f "$dir/runs" ] && runs=$(wc -l < "$dir/runs")
  got="$(summary "$dir/out"),exit=$rc,runs=$((runs))"
  if [ "$got" = "$want" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"; echo "     want $want"; echo "     got  $got"; sed 's/^/     | /' "$dir/out"
    failures=$((failures + 1))
  fi
}

# BaudRate 5 is 57600 bps (SpeedCode 6): callers 21..26, local logon 27, events 8..17.
check "57600 bps, modifier 20" "BaudRate=5 ExitCodeModifier=20" "" "21;26;27;8;17;0" \
  "bbs 1200,bbs 57600,bbs local,event 1,event 10,exit=0,runs=6"
# BaudRate 0 is 1200 bps (SpeedCode 1): callers 101..106, local logon 102, events 3..12.
check "1200 bps, modifier 100" "BaudRate=0 ExitCodeModifier=100" "" "101;104;102;3;12;0" \
  "bbs 1200,bbs 19200,bbs local,event 1,event 10,exit=0,runs=6"
# Caller codes among 128 + signal: the configuration's meaning wins, other codes there are
# the signal that ended the switch.
check "modifier 130 reaches the signal codes" "BaudRate=3 ExitCodeModifier=130" "" \
  "131;136;135;6;15;143" "bbs 1200,bbs 57600,bbs local,event 1,event 10,signal 15,exit=143,runs=6"
# The switch reads a BaudRate it never writes as the fastest rate and clamps the modifier to
# 0..240; the loop must do the same.
check "out-of-range rate and modifier are clamped" "BaudRate=9 ExitCodeModifier=300" "" \
  "241;247;8;17;0" "bbs 1200,bbs local,event 1,event 10,exit=0,runs=5"
check "negative modifier reads as 0" "BaudRate=5 ExitCodeModifier=-5" "" "2;7;9;0" \
  "bbs 2400,bbs local,event 2,exit=0,runs=4"
check "environment overrides the file" "BaudRate=0 ExitCodeModifier=100" \
  "SPEED_CODE=6 MODIFIER=20" "22;27;8;0" "bbs 2400,bbs local,event 1,exit=0,runs=4"
check "a code outside every range stops the loop" "BaudRate=5 ExitCodeModifier=20" "" "100" \
  "stop 100,exit=100,runs=1"
# An event's job may change the configuration; the next start of the switch reads it anew.
check "the configuration is read before every start" "BaudRate=5 ExitCodeModifier=20" "" \
  "8 ExitCodeModifier=100;101;0" "event 1,bbs 1200,exit=0,runs=3"
check "no configuration: a clear error, the switch never starts" "none" "" "22" \
  "noconfig,exit=1,runs=0"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
