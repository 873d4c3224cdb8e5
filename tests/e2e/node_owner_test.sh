#!/bin/bash
# A node directory of the service's user, and a switch run there once by hand as root: what
# root leaves behind (the day's log, TARNWICK.DAT, TARNWICK.STA) is the directory owner's, so
# the service's switch, as that user, starts afterwards and serves a call. A file the user
# cannot write is named with its owner and mode and whom the switch runs as. Needs root (to
# run as another user); skipped otherwise.
#   node_owner_test.sh TARNWICK TWCONFIG TWMODEM
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3
. "$(dirname "$0")/lib.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv > /dev/null; then
  echo "skipped: needs root and setpriv"
  exit 77
fi
OWNER=4343   # the service's user: a uid of its own, with no name
chmod 755 "$E2E_ROOT"
AS_OWNER="setpriv --reuid=$OWNER --regid=$OWNER --clear-groups"
LOG=$(date +%m%d%y).TWK

d=$(new_dir node)
"$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default \
  --set CarrierWait=3 --set HangUpRings=2 --set RingLength=1 --set RingDelay=200 \
  "$d/TARNWICK.CFG"
chown -R $OWNER:$OWNER "$d"; chmod 755 "$d"
scripted_modem "$d" "$d/modem.log" -t auto --port-file modem.port -r 9600
port=$(modem_port "$d/modem.port") || fail "the modem wrote no port"
chmod 666 "$d/COM1"   # the modem is root's; its socket lets the node's user in

# run_headless NAME [PREFIX...]: the switch in the node without a terminal; its pid in $pid.
run_headless() {
  out="$E2E_ROOT/$1.out"; shift
  (cd "$d" && exec "$@" "$TARNWICK" < /dev/null > "$out" 2>&1) & pid=$!
}
# ended_with SECONDS: waits for the switch to end; its code in $code, or "runs".
ended_with() {
  code=runs
  until_true "$1" eval '! kill -0 $pid 2>/dev/null' || return
  wait "$pid"; code=$?
}
modem_set_up() { [ "$(grep -c "command ATQ0V1X4M0" "$d/modem.log")" -ge "$1" ]; }

# Root, by hand, once: the switch comes up, sets the modem up and is stopped.
run_headless root
until_true 10 modem_set_up 1 || fail "root's switch did not set the modem up: $(cat -v "$out")"
kill -TERM "$pid"; ended_with 10
[ "$code" = 143 ] && pass "root's switch ran and was stopped" || fail "root's switch: $code: $(cat -v "$out")"
for f in "$LOG" TARNWICK.DAT TARNWICK.STA; do
  [ "$(stat -c %u:%g "$d/$f" 2>/dev/null)" = "$OWNER:$OWNER" ] &&
    pass "root's new $f is the directory owner's" || fail "$f: $(ls -ln "$d")"
done

# The service's switch, as the directory's owner: up, and a caller is answered.
run_headless service $AS_OWNER
until_true 10 modem_set_up 2 || fail "the service's switch did not set the modem up: $(cat -v "$out")"
exec 3<> "/dev/tcp/127.0.0.1/$port" || fail "cannot call the modem"
cat <&3 > "$d/caller.txt" &
PIDS="$PIDS $!"
until_true 15 grep -qF "TWK v1.6" "$d/caller.txt" && pass "the service's switch answers the caller" ||
  fail "no banner: $(cat -v "$d/caller.txt"); $(cat -v "$out")"
ended_with 15
exec 3>&-
[ "$code" != runs ] && [ "$code" != 5 ] && tr -d '\r' < "$d/$LOG" | grep -qF "Modem Connect At 9600bps" &&
  pass "the call is logged and handed on (exit $code)" || fail "exit $code: $(cat -v "$out"); $(cat -v "$d/$LOG")"

# A record the user cannot write: the error says whose it is.
chown root:root "$d/$LOG"; chmod 644 "$d/$LOG"
run_headless denied $AS_OWNER
ended_with 10
said="$LOG: access denied (owned by root, mode 0644; the switch runs as uid $OWNER)"
[ "$code" = 5 ] && grep -qF "$said" "$out" && pass "a root's log the user cannot write: says whose it is" ||
  fail "wanted 5 and '$said', got $code: $(cat -v "$out")"

stop_scripted_modem
[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
