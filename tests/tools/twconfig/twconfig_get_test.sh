#!/bin/sh
# twconfig --get: one value, bare, for scripts. Fields read as stored (texts in UTF-8, events
# as DAYS,HH,MM, the form --set takes); switch.* values as the switch works them out, clamps
# and all; every wrong request ends with a message on standard error, nothing on standard
# output, and its own exit code.
#
# And twconfig(1) describes every field twconfig --fields lists.
#
#   twconfig_get_test.sh TWCONFIG MANUAL_PAGE
set -u
TWCONFIG=$1
PAGE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
cd "$work" || exit 1

# Raw values the setup program never writes, to see the switch's clamps.
"$TWCONFIG" --raw --set ComPort=1 --set BaudRate=9 --set ExitCodeModifier=300 \
  --set 'PleaseWaitText=Bitte wärten' --set Event3=.XXXXX.,03,30 --set RingDelay=50 \
  TARNWICK.CFG || { echo "FAIL: twconfig --set"; exit 1; }
mkdir other
"$TWCONFIG" --set BaudRate=19200 other/TARNWICK.CFG || { echo "FAIL: twconfig --set"; exit 1; }
head -c 100 TARNWICK.CFG > short && mkdir shortdir && mv short shortdir/TARNWICK.CFG

# check "ARGS" EXIT STDOUT  (STDOUT is the whole of it; stderr must be empty on exit 0 and
# must say something otherwise)
check() {
  args=$1 want_rc=$2 want_out=$3
  out=$(eval "\"$TWCONFIG\" $args" 2> err)
  rc=$?
  err=$(cat err)
  if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ] ||
     { [ "$rc" = 0 ] && [ -n "$err" ]; } || { [ "$rc" != 0 ] && [ -z "$err" ]; }; then
    echo "FAIL twconfig $args: exit $rc (want $want_rc), out '$out' (want '$want_out'), err '$err'"
    failures=$((failures + 1))
  else
    echo "ok   twconfig $args -> $rc '$out'"
  fi
}

check "--get ComPort" 0 "1"
check "--get BaudRate" 0 "9"
check "--get=ExitCodeModifier" 0 "300"
check "--get PleaseWaitText" 0 "Bitte wärten"
check "--get Event3" 0 ".XXXXX.,03,30"
check "--get switch.PortNumber" 0 "2"
check "--get switch.SpeedCode" 0 "6"          # a rate the setup never writes: the fastest
check "--get switch.BaudValue" 0 "57600"
check "--get switch.ExitCodeModifier" 0 "240" # clamped to 0..240
check "--get switch.RingDelay" 0 "100"        # clamped to 100..5000
check "--get switch.SpeedCode other/TARNWICK.CFG" 0 "4"
check "--get BaudRate other/TARNWICK.CFG" 0 "3"
check "--get NoSuchField" 2 ""
check "--get switch.NoSuchValue" 2 ""
check "--get Event0" 2 ""
check "--get Event11" 2 ""
check "--get" 2 ""
check "--get BaudRate --set BaudRate=1" 2 ""
check "--get BaudRate --get ComPort" 2 ""
check "--get BaudRate nowhere/TARNWICK.CFG" 1 ""
check "--get BaudRate shortdir/TARNWICK.CFG" 100 ""
check "--get BaudRate nowhere.cfg" 1 ""
# Shown, a choice field reads as --set takes it (19200, not its code 3; COM1, 8, on), so what
# the list says can be typed back; a code that is none of the choices shows as that code.
shown=$("$TWCONFIG" other/TARNWICK.CFG)
for want in "BaudRate 19200" "ComPort COM1" "DataBits 8" "HardwareFlow on" "Parity none"; do
  if echo "$shown" | sed 's/  */ /' | grep -qx "$want"; then echo "ok   shown: $want"
  else echo "FAIL shown: no line '$want' in: $shown"; failures=$((failures + 1)); fi
done
if "$TWCONFIG" | grep -q '^BaudRate  *code 9, none of 1200'; then echo "ok   shown: a code no choice has"
else echo "FAIL shown: BaudRate 9 is $("$TWCONFIG" | grep BaudRate)"; failures=$((failures + 1)); fi

# A configuration that is there but cannot be read (write-only for its owner, say) is left as
# it is by --set, never replaced by the default record with one field changed. As root the
# file is another user's, since root reads it whatever its mode.
mkdir wo && "$TWCONFIG" --set ExitCodeModifier=33 wo/TARNWICK.CFG && chmod 200 wo/TARNWICK.CFG
as_owner=""
if [ "$(id -u)" = 0 ]; then
  chmod 711 . && chown -R 65534:65534 wo && as_owner="setpriv --reuid 65534 --regid 65534 --clear-groups"
fi
$as_owner "$TWCONFIG" --set Parity=even wo/TARNWICK.CFG 2> err; rc=$?
chmod 600 wo/TARNWICK.CFG
if [ "$rc" = 1 ] && grep -q "cannot read wo/TARNWICK.CFG" err &&
   [ "$("$TWCONFIG" --get ExitCodeModifier wo/TARNWICK.CFG)" = 33 ]; then
  echo "ok   twconfig --set leaves a configuration it cannot read"
else
  echo "FAIL twconfig --set on an unreadable configuration: exit $rc, $(cat err), modifier now $("$TWCONFIG" --get ExitCodeModifier wo/TARNWICK.CFG)"
  failures=$((failures + 1))
fi

# A wrong command line names the option in the first line of standard error (a pointer to
# --help follows), exit 2.
while IFS='|' read -r args said; do
  out=$(eval "\"$TWCONFIG\" $args" 2> err); rc=$?
  if [ "$rc" = 2 ] && [ -z "$out" ] && [ "$(head -n 1 err)" = "twconfig: $said" ]; then
    echo "ok   twconfig $args: $said"
  else
    echo "FAIL twconfig $args: exit $rc, said '$(head -n 1 err)', wanted '$said'"
    failures=$((failures + 1))
  fi
done <<'TABLE'
--bogus|unknown option "--bogus"
--set BaudRate|--set: "BaudRate" is no NAME=VALUE
--get=|--get: "" is not a field's name
--raw=yes --set BaudRate=1|--raw takes no value, not "--raw=yes"
--get|--get needs a value (NAME)
-|unknown option "-"
TARNWICK.CFG other/TARNWICK.CFG|one file only, not TARNWICK.CFG and other/TARNWICK.CFG
TABLE

cp other/TARNWICK.CFG node1.cfg
check "--get switch.BaudValue node1.cfg" 0 "19200"   # a file of any name

for name in $("$TWCONFIG" --fields | awk '/^[A-Z]/ { print $1 }'); do
  case "$name" in Event1..Event10) name=Event1 ;; esac
  if grep -E "^\.BR? " "$PAGE" | grep -qw "$name"; then :; else
    echo "FAIL twconfig(1) does not describe $name"; failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
