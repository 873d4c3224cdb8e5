#!/bin/sh
# twconfig on a configuration whose exit codes meet: it writes (or shows) it, exits 0, and
# says once on standard error which codes mean which branches; with codes that stay apart it
# says nothing, and --get, which scripts read, never warns.
#
#   twconfig_codes_meet_test.sh TWCONFIG
set -u
TWCONFIG=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
cd "$work" || exit 1

# check NAME "ARGS" EXIT "LINE ON STDERR, EXACTLY ONCE" (empty: no warning, and on exit 0
# nothing at all on stderr)
check() {
  name=$1 args=$2 want_rc=$3 want_line=$4
  eval "\"$TWCONFIG\" $args" > out 2> err
  rc=$?
  warnings=$(grep -c "warning:" err)
  if [ "$rc" != "$want_rc" ]; then
    why="exit $rc, want $want_rc"
  elif [ -z "$want_line" ] && { [ "$warnings" != 0 ] || { [ "$rc" = 0 ] && [ -s err ]; }; }; then
    why="said something: $(cat err)"
  elif [ -n "$want_line" ] && { [ "$warnings" != 1 ] || [ "$(grep -cxF -- "$want_line" err)" != 1 ]; }; then
    why="want '$want_line' once in one warning, got: $(cat err)"
  elif grep -q "mean more than one" out; then
    why="the warning is on standard output: $(cat out)"
  else
    echo "ok   $name"
    return
  fi
  echo "FAIL $name: $why"
  failures=$((failures + 1))
}

check "19200 bps, modifier 20: a 38400 caller has the local logon's code" \
  "--set BaudRate=19200 --set ExitCodeModifier=20" 0 "twconfig:   25: a caller at 38400 bps, the local logon"
[ "$("$TWCONFIG" --get ExitCodeModifier)" = 20 ] && echo "ok   written all the same" ||
  { echo "FAIL not written"; failures=$((failures + 1)); }
check "shown, it warns too" "" 0 "twconfig:   25: a caller at 38400 bps, the local logon"
check "read by a script, it does not" "--get switch.SpeedCode" 0 ""
check "57600 bps, modifier 140: a 9600 caller has SIGTERM's code" \
  "--set BaudRate=57600 --set ExitCodeModifier=140" 0 \
  "twconfig:   143: a caller at 9600 bps, a switch ended by SIGTERM"
check "57600 bps, modifier 20: nothing meets" "--set ExitCodeModifier=20" 0 ""
check "a refused value writes nothing and warns of nothing" \
  "--set BaudRate=19200 --set ExitCodeModifier=999" 2 ""
[ "$("$TWCONFIG" --get BaudRate)" = 5 ] && echo "ok   the refused set left the file" ||
  { echo "FAIL the refused set changed the file"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
