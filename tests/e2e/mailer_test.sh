#!/bin/bash
# Mailer calls end to end, with a real FidoNet mailer on both sides. First the connect
# report through the virtual modem: a caller's "[2400]" after "CONNECT FAST" and the caller-ID
# lines of the ring the switch answered are no part of it. Then one table of callers: what
# each sends after the banner, the code the switch ends with under --mailer, and the branch
# the operator's loop takes for it. Then ifcico calls through `twmodem --dial-out` to a
# twmodem front door, once speaking EMSI, once YooHoo, once TSYNC; the switch hands each call
# to an answering ifcico under twline and the files arrive byte for byte; the log and
# TARNWICK.STA name each mailer call. Both ifcicos run the README's configurations, its
# answer-mail script and its call, as printed there but for the paths.
# The two halves run as two tests, so that each may run beside other tests.
#   mailer_test.sh TARNWICK TWCONFIG TWMODEM TWLINE LOOPSCRIPT README [codes|ifcico]
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWLINE=$4 LOOP=$5 README=$6 HALF=${7:-both}
. "$(dirname "$0")/lib.sh"

IFCICO=/usr/lib/ifmail/ifcico
DIAL_PID= CALLER_PID=
trap 'kill $DIAL_PID $CALLER_PID 2>/dev/null; [ -n "${KEEP_E2E:-}" ] && cp -r "$E2E_ROOT" "$KEEP_E2E"; cleanup' EXIT
command -v socat > /dev/null || { echo "skip: socat is not installed"; exit 0; }

now_ms() { date +%s%3N; }

# front_door DIR [TWMODEM OPTION...]: a 9600 bps configuration with exit code modifier 20
# (callers 21..26) and the virtual modem on DIR/COM1, TCP callers on $port.
front_door() {
  fd_dir=$1; shift
  "$TWCONFIG" --set BaudRate=9600 --set ExitCodeModifier=20 --set SaverIndex=default \
    --set CarrierWait=3 "$fd_dir/TARNWICK.CFG" || fail "twconfig"
  port=$(tcp_port "$E2E_N")
  (cd "$fd_dir" && exec "$TWMODEM" -l 1 -t "$port" -r 9600 "$@" < /dev/null 2> modem.log) &
  MODEM_PID=$!
  until_true 5 test -S "$fd_dir/COM1" || fail "the modem did not start: $(cat "$fd_dir/modem.log")"
}
stop_front_door() { kill "$MODEM_PID" 2>/dev/null; wait "$MODEM_PID" 2>/dev/null; MODEM_PID=; }

# byte_caller DIR HEX: a TCP caller that waits for the banner, notes the time in DIR/banner.at,
# sends the bytes HEX spells (none for "") and stays on until the far end hangs up.
byte_caller() {
  python3 - "$port" "$2" "$1/banner.at" <<'EOF' > "$1/caller.log" 2>&1 &
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.settimeout(30)
seen = b""
while b"TWK v1.6" not in seen:
    d = s.recv(1024)
    if not d: sys.exit("no banner")
    seen += d
open(sys.argv[3], "w").write(str(int(time.time() * 1000)))
s.sendall(bytes.fromhex(sys.argv[2]))
try:
    while s.recv(1024): pass
except OSError: pass
EOF
  CALLER_PID=$!
}

# The loop reports a mailer call to $MAILER (TYPE SPEED) and a person to the BBS; both note
# what they were given and end at once, and the switch's code is noted by a wrapper.
prepare_loop() {  # DIR
  pl_dir=$1
  printf '#!/bin/sh\n"%s" "$@"\nc=$?\necho $c >> codes\nexit $c\n' "$TARNWICK" > "$pl_dir/switch.sh"
  printf '#!/bin/sh\ncp TARNWICK.STA sta.during 2>/dev/null\necho "mailer $*" >> branch\n' > "$pl_dir/mailer.sh"
  printf '#!/bin/sh\necho "bbs $*" >> branch\n' > "$pl_dir/bbs.sh"
  chmod +x "$pl_dir/switch.sh" "$pl_dir/mailer.sh" "$pl_dir/bbs.sh"
}

# codes_half: the connect report, then the table of callers and the loop's branches.
codes_half() {
  # ---- the connect report ------------------------------------------------------------------

  # CONNECT FAST names no rate: the switch takes its own 57600 (26), not the "[2400]" the
  # caller sends after it (22).
  d=$(new_dir fast)
  "$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default "$d/TARNWICK.CFG"
  scripted_modem "$d" "$d/modem.log" -t 0
  start "$d" 80 25 "$TARNWICK"
  wait_for "Ready On Com1" 5 || fail "fast: the switch did not come up: $(screen)"
  echo 'data FAST [2400] at your service' >&7
  code=$(wait_exit "$d" 20)
  [ "$code" = 26 ] && pass "CONNECT FAST and a caller's [2400]: the configured 57600 code" ||
    fail "CONNECT FAST: exit $code; $(daily_log "$d" | tail -n 2)"
  stop_scripted_modem

  # Caller ID on and the first ring answered: the number (127.0.0.1, with a "12") still waits in
  # the ring when the report is read; the 9600 caller must still get 23, not 21.
  d=$(new_dir caller-id)
  front_door "$d"
  "$TWCONFIG" --set 'InitString=ATQ0V1X4M0+VCID=1' "$d/TARNWICK.CFG"
  start "$d" 80 25 "$TARNWICK"
  wait_for "Ready On Com1" 5 || fail "caller-id: the switch did not come up: $(screen)"
  byte_caller "$d" ""
  code=$(wait_exit "$d" 20)
  grep -q "NMBR = 127.0.0.1" "$d/modem.log" 2>/dev/null || grep -q "caller id 127.0.0.1" "$d/modem.log" ||
    fail "caller-id: the modem gave no caller ID: $(tail -n 5 "$d/modem.log")"
  [ "$code" = 23 ] && pass "caller ID on, first ring answered: the 9600 code" ||
    fail "caller-id: exit $code; $(daily_log "$d" | tail -n 2)"
  kill "$CALLER_PID" 2>/dev/null
  stop_front_door

  # ---- callers, codes and the loop's branches ----------------------------------------------


  # One caller through the loop; leaves the switch's code in $code, the loop's branch in
  # $branch and the time the branch began in $ended.
  run_case() {  # DIR HEX MAILER-OPTION
    rc_dir=$1
    prepare_loop "$rc_dir"
    mailer_env="MAILER=./mailer.sh"
    [ "$3" = off ] && mailer_env=
    start "$rc_dir" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=./switch.sh TWLINE=$TWLINE BBS=./bbs.sh $mailer_env $LOOP"
    wait_for "Ready On Com1" 5 || fail "$rc_dir: the switch did not come up: $(screen)"
    byte_caller "$rc_dir" "$2"
    until_true 25 test -s "$rc_dir/branch"
    ended=$(now_ms)
    code=$(head -n 1 "$rc_dir/codes" 2>/dev/null)
    branch=$(head -n 1 "$rc_dir/branch" 2>/dev/null)
    wait_for "Ready On Com1" 10 || fail "$rc_dir: the loop did not start the switch again: $(screen)"
    key M-x
    wait_exit "$rc_dir" 10 > /dev/null
  }

  # name | bytes after the banner (hex) | --mailer | code | branch | seconds from banner to end
  cases='lone-0xAE|ae|on|250|mailer TSYNC 9600|0|3
lone-0xF1|f1|on|249|mailer YooHoo 9600|0|3
emsi-inq|0d2a2a454d53495f494e5143383136|on|248|mailer EMSI 9600|0|3
0xAE-after-a-letter|61ae|on|23|bbs 9600|0|3
esc|1b|on|23|bbs 9600|0|3
typing|68656c6c6f0d|on|23|bbs 9600|0|3
silent||on|23|bbs 9600|9|14
mailer-off|2a2a454d53495f494e5143383136|off|23|bbs 9600|1|6'
  while IFS='|' read -r name hex opt want_code want_branch low high; do
    d=$(new_dir "case-$name")
    front_door "$d"
    run_case "$d" "$hex" "$opt"
    took=$(( (ended - $(cat "$d/banner.at" 2>/dev/null || echo "$ended")) / 1000 ))
    ok=yes
    [ "$code" = "$want_code" ] || ok=no
    [ "$branch" = "$want_branch" ] || ok=no
    { [ "$took" -ge "$low" ] && [ "$took" -le "$high" ]; } || ok=no
    [ $ok = yes ] && pass "$name -> $code -> $branch (${took} s)" ||
      fail "$name: code $code (want $want_code), branch \"$branch\" (want \"$want_branch\"), ${took} s (want $low..$high); $(daily_log "$d" | tail -n 2)"
    kill "$CALLER_PID" 2>/dev/null
    stop_front_door
  done <<< "$cases"
}

# ifcico_half: ifcico calling ifcico through the dial-out modem and the front door.
ifcico_half() {
  # ---- ifcico calls ifcico -----------------------------------------------------------------

  if [ ! -x "$IFCICO" ]; then
    echo "skip: ifcico is not installed ($IFCICO; Debian's ifmail package)"
    return
  fi

  f=$(new_dir ifcico)
  sw="$f/switch"
  mkdir -p "$sw" "$f/A/inbound" "$f/A/outbound" "$f/B/inbound" "$f/B/outbound"
  front_door "$sw"
  # The dial-out modem's pseudo-terminal; ifcico opens its port under /dev and locks it by its
  # last name in /var/lock, so the name is this run's own.
  tty_link="$f/ttyTW$$"
  printf '000-0-2 127.0.0.1:%s\n' "$port" > "$f/phonebook"
  "$TWMODEM" --dial-out "$tty_link" --dte-rate 9600 --phonebook "$f/phonebook" 2> "$f/dial.log" &
  DIAL_PID=$!
  until_true 5 test -L "$tty_link" || fail "the dial-out modem did not start: $(cat "$f/dial.log")"

  # readme_block TITLE: the indented block after the README's marker "<!-- TITLE: ...", its
  # indent taken off and its paths made this run's: the answering node's /srv/fido is B, the
  # caller's /srv/fido-caller is A, the dial-out modem's /tmp/ttyTW0 is this run's link.
  readme_block() {
    awk -v title="<!-- $1:" '
      index($0, title) == 1 { found = 1; next }
      found && /^    / { sub(/^    /, ""); print; inside = 1; next }
      found && inside { exit }
    ' "$README" | sed -e "s|/srv/fido-caller/|$f/A/|g" -e "s|/srv/fido/|$f/B/|g" -e "s|/tmp/ttyTW0|$tty_link|g"
  }
  readme_block "ifcico answering config" > "$f/B/config"
  readme_block "ifcico calling config" > "$f/A/config"
  readme_block "ifcico answer-mail" > "$sw/answer-mail"
  call=$(readme_block "ifcico call")
  for part in "$f/B/config" "$f/A/config" "$sw/answer-mail"; do
    [ -s "$part" ] || fail "the README has no block for $part"
  done
  case "$call" in "$IFCICO -I caller.config "*) ;; *) fail "the README's call: '$call'" ;; esac
  cp "$f/A/config" "$f/caller.config"
  # The answering mailer, as the loop runs it under twline: TYPE SPEED. It keeps what it was
  # given and TARNWICK.STA as the switch left it, one of each a call, then is the README's.
  printf '#!/bin/sh\nn=$(($(cat mailer.args 2>/dev/null | wc -l) + 1))\ncp TARNWICK.STA sta.$n\necho "$*" >> mailer.args\nexec ./answer-mail "$@"\n' \
    > "$sw/answer.sh"
  chmod +x "$sw/answer.sh" "$sw/answer-mail"

  prepare_loop "$sw"
  start "$sw" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=./switch.sh TWLINE=$TWLINE BBS=./bbs.sh MAILER=./answer.sh $LOOP"
  wait_for "Ready On Com1" 5 || fail "ifcico: the switch did not come up: $(screen)"

  # ifcico_call N KIND CODE OPTIONS: the Nth call, ifcico speaking KIND (its own options line
  # turns EMSI, then WaZOO off), with a file attached (a BinkleyTerm-style flow file for
  # 2:999/2: net 999 = 03e7). Every call goes through the same dial-out modem and loop.
  ifcico_call() {
    n=$1 kind=$2 want=$3 opts=$4
    sed -i '/^options/d' "$f/caller.config" "$f/B/config"
    [ -n "$opts" ] && for c in caller.config B/config; do echo "options $opts" >> "$f/$c"; done
    python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 256)' > "$f/A/file$n.bin"
    head -c 32768 /dev/urandom >> "$f/A/file$n.bin"
    rm -f "$f"/A/outbound/*.bsy "$f"/A/outbound/*.sts
    printf '%s\n' "$f/A/file$n.bin" > "$f/A/outbound/03e70002.flo"
    ( cd "$f" && eval "exec timeout 90 $call" ) > "$f/caller.out" 2>&1
    caller_rc=$?
    [ "$(sed -n "${n}p" "$sw/codes" 2>/dev/null)" = "$want" ] && pass "ifcico $kind: the switch ends with $want" ||
      fail "ifcico $kind: the switch's codes: $(cat "$sw/codes" 2>/dev/null)"
    [ "$(sed -n "${n}p" "$sw/mailer.args" 2>/dev/null)" = "$kind 9600" ] &&
      pass "ifcico $kind: the loop runs the mailer with $kind 9600" ||
      fail "ifcico $kind: the mailer was given: $(cat "$sw/mailer.args" 2>/dev/null)"
    daily_log "$sw" | grep -q "Mailer Connect At 9600bps ($kind)" &&
      pass "ifcico $kind: the log names the mailer call" || fail "ifcico $kind: log: $(daily_log "$sw" | tail -n 3)"
    grep -qx "mailer=$kind" "$sw/sta.$n" 2>/dev/null && grep -qx "speed=9600" "$sw/sta.$n" &&
      pass "ifcico $kind: TARNWICK.STA names the mailer and its speed" ||
      fail "ifcico $kind: TARNWICK.STA during the session: $(cat "$sw/sta.$n" 2>/dev/null)"
    if [ "$kind" = TSYNC ]; then
      # Over FTS-0001 the answering ifcico takes the session's packet by XMODEM, then turns it
      # down (an unlisted node); the file attach never comes. The line carried the session.
      until_true 10 sh -c "ls '$f'/B/inbound/*.pkt > /dev/null 2>&1" &&
        pass "ifcico TSYNC: the answering mailer received the session's packet" ||
        fail "ifcico TSYNC: nothing arrived: $(tail -n 4 "$f/B/log" 2>/dev/null)"
    else
      [ "$caller_rc" = 0 ] && pass "ifcico $kind: the calling mailer's session succeeded" ||
        fail "ifcico $kind: the caller ended with $caller_rc: $(tail -n 4 "$f/A/log" 2>/dev/null)"
      # The answering ifcico may still be finishing the file when the caller is done.
      until_true 15 cmp -s "$f/A/file$n.bin" "$f/B/inbound/file$n.bin" && pass "ifcico $kind: the file arrived byte for byte" ||
        fail "ifcico $kind: the file differs or is missing: $(ls -l "$f/B/inbound" 2>&1); $(tail -n 4 "$f/B/log" 2>/dev/null)"
    fi
    # The switch's next start, not the screen the last one left: the log says it is back from
    # the session (which has hung up), then it is ready.
    until_true 30 sh -c "[ \$(cat '$sw'/*.TWK 2>/dev/null | grep -ac 'Returning From') -ge $n ]" &&
      wait_for "Ready On Com1" 15 || fail "ifcico $kind: the loop did not start the switch again: $(screen)"
  }
  ifcico_call 1 EMSI 248 ""
  ifcico_call 2 YooHoo 249 "NoEMSI"
  ifcico_call 3 TSYNC 250 "NoEMSI NoWaZOO"
  [ "$(grep -c "result CONNECT 9600" "$f/dial.log")" = 3 ] && pass "ifcico: each call dialled through twmodem --dial-out" ||
    fail "ifcico: dial-out log: $(tail -n 5 "$f/dial.log")"
  key M-x
  wait_exit "$sw" 15 > /dev/null
  kill "$DIAL_PID" 2>/dev/null; wait "$DIAL_PID" 2>/dev/null
  test -L "$tty_link" && fail "the dial-out modem left its link behind"
  stop_front_door
}

case $HALF in
  codes) codes_half ;;
  ifcico) ifcico_half ;;
  *) codes_half; ifcico_half ;;
esac

tm kill-server 2>/dev/null
[ $E2E_FAILS -eq 0 ] && { echo "all passed"; exit 0; }
echo "$E2E_FAILS failed"
exit 1
