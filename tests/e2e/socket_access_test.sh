#!/bin/bash
# Who may connect to the modem's line sockets, and what a switch that may not says. The
# node's directory belongs to a stand-in node user (ids 64123, no account is made); twmodem
# run as root or as that user gives COM1 the group and mode asked for (by default the
# directory's group and 0660), leaves nothing of its private directory behind, refuses a
# group it may not give and bad values; and a switch run as a user outside the group is told
# the socket's owner, group and mode, whom it runs as and which options let it in. Needs root
# (to be the other users), setpriv and socat; skipped (77) without them.
#   socket_access_test.sh TARNWICK TWCONFIG TWMODEM
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3
. "$(dirname "$0")/lib.sh"
if [ "$(id -u)" != 0 ] || ! command -v setpriv > /dev/null || ! command -v socat > /dev/null; then
  echo "skip: needs root, setpriv and socat"
  exit 77
fi
chmod 755 "$E2E_ROOT"
user="--reuid=64123 --regid=64123 --clear-groups"
other="--reuid=64124 --regid=64124 --clear-groups"
connects() {  # SETPRIV_ARGS PATH
  # shellcheck disable=SC2086
  setpriv $1 socat -u OPEN:/dev/null "UNIX-CONNECT:$2" 2> /dev/null
}

# NAME | AS | OPTIONS | the socket (mode gid) or the exit code and a word of the complaint
cases="default as root|--reuid=0||srw-rw---- 64123
default as the node's user|$user||srw-rw---- 64123
a group and mode given|--reuid=0|--socket-group 64124 --socket-mode 0640|srw-r----- 64124
owner only|$user|--socket-mode 600|srw------- 64123
a group the user is not in|$user|--socket-group 64124|exit 1: cannot give the socket the group 64124
no such group|--reuid=0|--socket-group no-such-group-here|exit 1: no group 'no-such-group-here'
a mode beyond 0777|--reuid=0|--socket-mode 1777|exit 2: --socket-mode
a mode not octal|--reuid=0|--socket-mode rw|exit 2: --socket-mode"
served_or_gone() { [ -S "$1" ] || ! kill -0 "$2" 2> /dev/null; }
i=0
while IFS='|' read -r name as options want; do
  i=$((i + 1))
  d="$E2E_ROOT/node$i"
  mkdir "$d" && chown 64123:64123 "$d"
  # shellcheck disable=SC2086
  setpriv $as "$TWMODEM" -l "$d/COM1" -t 0 $options < /dev/null 2> "$d.log" &
  modem=$!
  until_true 5 served_or_gone "$d/COM1" "$modem"
  got=$(stat -c '%A %g' "$d/COM1" 2> /dev/null)
  left=$(ls -A "$d" | grep -v '^COM1$')
  case "$want" in
    exit*)
      wait "$modem"; code=$?
      if [ "exit $code: $(echo "$want" | sed 's/^exit [0-9]*: //')" = "$want" ] &&
         grep -qF -- "${want#*: }" "$d.log" && [ -z "$got" ] && [ -z "$left" ]; then
        pass "$name: $(head -n 1 "$d.log")"
      else fail "$name: exit $code, socket '$got', left '$left': $(cat "$d.log")"; fi ;;
    *)
      if [ "$got" = "$want" ] && [ -z "$left" ]; then pass "$name: COM1 is $got"
      else fail "$name: COM1 is '$got', wanted '$want'; left '$left': $(cat "$d.log")"; fi
      kill "$modem"; wait "$modem" 2> /dev/null ;;
  esac
done <<EOF_CASES
$cases
EOF_CASES

# The default socket lets the node's user in and no other user; a second modem on the same
# line is refused and leaves the first one's socket alone.
d=$(new_dir shared)
chown 64123:64123 "$d"
"$TWMODEM" -l "$d/COM1" -t 0 < /dev/null 2> "$d/modem.log" &
modem=$!
PIDS="$PIDS $modem"
until_true 5 [ -S "$d/COM1" ] || fail "no socket: $(cat "$d/modem.log")"
connects "$user" "$d/COM1" && ! connects "$other" "$d/COM1" &&
  pass "the node's user connects, another user does not" || fail "connects: $(ls -l "$d")"
"$TWMODEM" -l "$d/COM1" -t 0 < /dev/null 2> "$d/second.log"; code=$?
[ "$code" = 1 ] && grep -qF "another modem is serving this line" "$d/second.log" &&
  [ -S "$d/COM1" ] && connects "$user" "$d/COM1" && [ -z "$(ls -A "$d" | grep -v 'COM1\|\.log$')" ] &&
  pass "a second modem on the line is refused: $(cat "$d/second.log")" ||
  fail "second modem: exit $code: $(cat "$d/second.log"); $(ls -A "$d")"

# A switch as the other user: the socket answers, but not to it.
"$TWCONFIG" --set SaverIndex=default "$d/TARNWICK.CFG"
chmod 777 "$d"
chmod 666 "$d/TARNWICK.CFG"
# shellcheck disable=SC2086
(cd "$d" && exec setpriv $other "$TARNWICK" < /dev/null > switch.out 2>&1); code=$?
said=$(cat "$d/switch.out")
case "$said" in
  *"./COM1: the modem's socket does not let this user in (Permission denied): it is srw-rw---- root 64123, the switch runs as 64124 (groups 64124); give it a group of this user's (twmodem --socket-group 64124 --socket-mode 0660) or run twmodem as 64124"*)
    [ "$code" = 252 ] && pass "the switch shut out says whose socket it is: exit 252" ||
      fail "the switch shut out: exit $code" ;;
  *) fail "the switch shut out (exit $code) said: $said" ;;
esac

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
