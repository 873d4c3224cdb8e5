#!/bin/bash
# The switch on remote serial servers nobody here wrote, over TCP through an address file
# (./COM1 holding rfc2217://127.0.0.1:PORT), headless as under a supervisor:
#  - ser2net (telnet(rfc2217) accepter) serving one end of a socat pseudo-terminal pair, a
#    scripted modem on the other end: the init string arrives byte for byte and a ring is
#    answered; ser2net stopped and started again: the switch reconnects and answers the
#    next ring;
#  - pyserial's RFC 2217 server side (serial.rfc2217.PortManager) in front of a scripted
#    modem that raises DCD: a data call through it ends with the right exit code, and the
#    init string crosses the wire as its own eleven bytes.
#   remote_lines_test.sh TARNWICK TWCONFIG PYTHON3 SCRIPTED_MODEM
TARNWICK=$(realpath "$1") TWCONFIG=$(realpath "$2") PY=$3 MODEM=$(realpath "$4")
. "$(dirname "$0")/lib.sh"

# until_true SECONDS COMMAND...: polls the command every 0.1 s.
log_has() { cat "$d"/*.TWK 2>/dev/null | iconv -f CP437 -t UTF-8 | grep -qF -- "$1"; }
count_in() { grep -o -- "$2" "$1" 2>/dev/null | wc -l; }  # FILE TEXT: occurrences
inits_at_least() { [ "$(count_in modem.log ATQ0V1X4M0)" -ge "$1" ]; }
answers_more_than() { [ "$(count_in modem.log ATA)" -gt "$1" ]; }
INIT=$(printf 'ATQ0V1X4M0\r')

# ser2net ------------------------------------------------------------------------------
if command -v ser2net > /dev/null && command -v socat > /dev/null; then
  d=$(new_dir ser2net)
  "$TWCONFIG" --set SaverIndex=default --set CarrierWait=2 --set RingLength=1 --set RingDelay=200 \
    "$d/TARNWICK.CFG"
  cd "$d" || exit 1
  socat pty,raw,echo=0,link="$d/dev" pty,raw,echo=0,link="$d/modem" 2> socat.log &
  PIDS="$PIDS $!"
  until_true 5 test -e "$d/modem" || fail "ser2net: no pseudo-terminal pair"
  dev=$(readlink -f "$d/dev")
  exec 8<> "$dev"  # keeps the pair up while ser2net is away
  port=$(tcp_port 1)
  cat > ser2net.yaml <<EOF
connection: &tarnwick
    accepter: telnet(rfc2217),tcp,127.0.0.1,$port
    connector: serialdev,$dev,9600n81,local
EOF
  start_ser2net() {
    ser2net -n -c ser2net.yaml -P "$d/ser2net.pid" >> ser2net.log 2>&1 &
    SER2NET=$!
    until_true 5 sh -c "ss -ltn | grep -q ':$port '"
  }
  start_ser2net || fail "ser2net: does not listen: $(cat ser2net.log)"
  "$PY" "$MODEM" pty "$(readlink -f "$d/modem")" modem.log 2> modem.err &
  PIDS="$PIDS $!"
  printf '# ser2net on this machine\nrfc2217://127.0.0.1:%s\n' "$port" > COM1
  "$TARNWICK" < /dev/null > out.txt 2>&1 &
  SWITCH=$!
  until_true 10 log_has "Brought Up At" || fail "ser2net: not up: $(cat -v out.txt)"
  until_true 5 inits_at_least 1
  [ "$(head -c ${#INIT} modem.log)" = "$INIT" ] && pass "ser2net: the init string, byte for byte" ||
    fail "ser2net: the modem got $(cat -v modem.log)"
  touch ring
  until_true 10 answers_more_than 0 && pass "ser2net: the ring answered" ||
    fail "ser2net: no answer: $(cat -v modem.log)"
  until_true 15 log_has "Notification Failed" && pass "ser2net: a voice call, rung through" ||
    fail "ser2net: $(cat "$d"/*.TWK | iconv -f CP437 -t UTF-8)"
  until_true 10 inits_at_least 2 &&
    pass "ser2net: the modem set up again after the call" || fail "ser2net: $(cat -v modem.log)"

  # The server restarted: the switch must open the same line again by itself.
  kill "$SER2NET"; wait "$SER2NET" 2>/dev/null
  sleep 2
  start_ser2net || fail "ser2net: does not listen again"
  answers=$(count_in modem.log ATA)
  until_true 20 inits_at_least 3 &&
    pass "ser2net restarted: the switch is back and set the modem up again" ||
    fail "ser2net restarted: no init string: $(cat -v modem.log)"
  log_has "Line Lost On Com1" && log_has "Line Back On Com1" &&
    pass "ser2net restarted: the loss and the return logged" ||
    fail "ser2net restarted: $(cat "$d"/*.TWK | iconv -f CP437 -t UTF-8)"
  touch ring
  until_true 10 answers_more_than "$answers" &&
    pass "ser2net restarted: the next ring answered" ||
    fail "ser2net restarted: no answer: $(cat -v modem.log)"
  kill -TERM "$SWITCH"; wait "$SWITCH"; code=$?
  [ "$code" = 143 ] && pass "ser2net: ended by SIGTERM" || fail "ser2net: exit $code"
  kill "$SER2NET" 2>/dev/null; wait "$SER2NET" 2>/dev/null
  exec 8>&-
  stop_all
  cd "$E2E_ROOT" || exit 1
else
  echo "skip: ser2net (ser2net or socat not installed)"
fi

# pyserial's RFC 2217 server ------------------------------------------------------------
if "$PY" -c "import serial.rfc2217" 2> /dev/null && command -v socat > /dev/null; then
  d=$(new_dir pyserial)
  "$TWCONFIG" --set SaverIndex=default --set CarrierWait=5 --set ExitCodeModifier=20 "$d/TARNWICK.CFG"
  cd "$d" || exit 1
  port=$(tcp_port 2) relay=$(tcp_port 3)
  "$PY" "$MODEM" rfc2217 "$port" modem.log 2> modem.err &
  PIDS="$PIDS $!"
  until_true 5 sh -c "ss -ltn | grep -q ':$port '" || fail "pyserial: no server: $(cat modem.err)"
  # A relay that keeps every byte the switch sends, as it crosses the wire.
  socat -r wire.bin TCP-LISTEN:"$relay",bind=127.0.0.1,reuseaddr TCP:127.0.0.1:"$port" &
  PIDS="$PIDS $!"
  until_true 5 sh -c "ss -ltn | grep -q ':$relay '"
  echo "rfc2217://127.0.0.1:$relay" > COM1
  (exec "$TARNWICK" < /dev/null > out.txt 2>&1) &
  SWITCH=$!
  until_true 10 inits_at_least 1 || fail "pyserial: no init string: $(cat -v modem.log)"
  touch ring
  n=300; while [ $n -gt 0 ] && kill -0 "$SWITCH" 2>/dev/null; do sleep 0.1; n=$((n - 1)); done
  kill "$SWITCH" 2>/dev/null
  wait "$SWITCH"; code=$?
  # CONNECT 9600 is connect code 3, plus the exit code modifier 20.
  [ "$code" = 23 ] && pass "pyserial: a data call, exit 23" ||
    fail "pyserial: exit $code: $(cat -v out.txt | head -5) $(cat -v modem.log)"
  log_has "Modem Connect At 9600bps" && pass "pyserial: logged at 9600" ||
    fail "pyserial: $(cat "$d"/*.TWK | iconv -f CP437 -t UTF-8)"
  grep -qF "$INIT" wire.bin && pass "pyserial: the init string crossed the wire as its 11 bytes" ||
    fail "pyserial: the wire: $(od -c wire.bin | head -20)"
  stop_all
  cd "$E2E_ROOT" || exit 1
else
  echo "skip: pyserial (python3-serial or socat not installed)"
fi

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
