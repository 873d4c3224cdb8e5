#!/bin/bash
# A DOS BBS in the emulator behind the switch: a caller through the virtual modem, the
# switch, the operator's loop and twline, whose far end is DOSBox's null-modem serial port
# over TCP, once with twline connecting (--tcp) and once with DOSBox connecting out
# (--tcp-listen), and once more with DOSBox connecting out and the caller coming by SSH
# (OpenSSH's client with no escape character, behind a local socat port the caller
# dials). The DOS side is this test's own: a batch file of built-in commands and
# four probes assembled here (set the port, wait for DSR, echo, pause). Each way:
#   1. the DOS banner reaches the caller;
#   2. a line holding FF 00 and +++ comes back unchanged;
#   3. the DOS side dropping DTR hangs the caller up within 2 s;
#   4. the caller hanging up: DOSBox is not killed, its probe sees DSR fall, the batch file
#      runs to its end, DOSBox exits 0 and the node is back to waiting.
# While twline holds the call, TARNWICK.STA names it (in a call, its PID, the loop's), and a
# second switch started then ends with 253 (the line is held, by twline) and leaves the file so.
#   dosbox_test.sh TARNWICK TWCONFIG TWMODEM TWLINE LOOPSCRIPT TWSTATUS
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWLINE=$4 LOOP=$5 TWSTATUS=$6
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"

command -v dosbox > /dev/null || { echo "skip: dosbox is not installed (Debian: dosbox)"; exit 0; }
for p in as ld python3; do
  command -v "$p" > /dev/null || { echo "skip: $p is not installed"; exit 0; }
done

# until_true SECONDS COMMAND...: polls COMMAND every 0.1 s.

# The DOS drive: the probes, 16-bit .COM files from their source, and the batch file.
drive=$E2E_ROOT/drive
mkdir -p "$drive"
for probe in setport waitdsr echocom pause1; do
  upper=$(echo "$probe" | tr a-z A-Z)
  as --32 -o "$E2E_ROOT/$probe.o" "$HERE/dos/$probe.s" &&
    ld -m elf_i386 --oformat binary -Ttext 0x100 -o "$drive/$upper.COM" "$E2E_ROOT/$probe.o" ||
    { fail "cannot build $probe"; exit 1; }
done
cp "$HERE/dos/BBS.BAT" "$drive/"

# node MODE: a node directory with its modem, its DOSBox configuration and its loop settings.
node() {
  d=$(new_dir "$1")
  "$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default \
    --set CarrierWait=3 "$d/TARNWICK.CFG" || { fail "$1: no configuration"; return 1; }
  port=$(tcp_port $((E2E_N * 2 + 1)))
  dos_port=$(tcp_port $((E2E_N * 2 + 2)))
  [ "$dos_port" = "$port" ] && dos_port=$((port + 1))
  ssh_door=
  [ "$1" = ssh ] && ssh_door="--ssh-port auto --ssh-port-file ssh.port"
  (cd "$d" && exec "$TWMODEM" -l 1 -t "$port" -r 9600 --raw-tcp $ssh_door < /dev/null \
    2> modem.log) &
  MODEM_PID=$!
  until_true 5 test -S "$d/COM1" ||
    { fail "$1: the modem did not start: $(cat "$d/modem.log")"; return 1; }
  if [ "$1" = ssh ]; then
    # The caller dials a local port; each connection there is an ssh to the modem's door.
    ssh_port=$(modem_port "$d/ssh.port") || { fail "ssh: no SSH port"; return 1; }
    port=$(tcp_port $((E2E_N * 2 + 3)))
    socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:ssh -F none -tt -q -e none \
-p $ssh_port -o StrictHostKeyChecking=accept-new -o UserKnownHostsFile=$d/known_hosts \
-o BatchMode=yes caller@127.0.0.1,pty,raw,echo=0" 2> "$d/socat.log" &
    PIDS="$PIDS $!"
    # Listening, told without a connection (one would be a call).
    until_true 5 sh -c "ss -Hltn 'sport = :$port' | grep -q ." ||
      { fail "ssh: the caller's socat does not listen"; return 1; }
  fi
  mkdir -p "$d/c" "$d/home"
  cp "$drive"/* "$d/c/"
  if [ "$1" = tcp ]; then
    serial="nullmodem port:$dos_port"
    twline_args="--tcp 127.0.0.1:$dos_port --nullmodem --tcp-wait 20"
  else
    serial="nullmodem server:127.0.0.1 port:$dos_port"
    twline_args="--tcp-listen $dos_port --nullmodem --tcp-wait 20"
  fi
  cat > "$d/bbs.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=$serial
serial2=disabled
[autoexec]
mount c "$d/c"
c:
CONF
  # The BBS command the loop runs: DOSBox with the batch file, its exit status kept.
  cat > "$d/bbs.sh" <<SCRIPT
#!/bin/sh
rm -f c/RESULT.TXT c/DONE.TXT dosbox.exit
HOME=$d/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \\
  dosbox -conf bbs.conf -c "CALL BBS.BAT \$1" -c EXIT >> dosbox.log 2>&1
s=\$?
echo \$s > dosbox.exit
exit \$s
SCRIPT
  chmod +x "$d/bbs.sh"
  printf 'BBS=./bbs.sh\nTWLINE_ARGS="%s"\n' "$twline_args" > "$d/tarnwick-loop.conf"
}

sta() { sed -n "s/^$1=//p" "$d/TARNWICK.STA" 2>/dev/null; }
held_by_twline() {
  p=$(sta pid)
  [ "$(sta state)" = in-call ] && [ -n "$p" ] && [ "$(cat "/proc/$p/comm" 2>/dev/null)" = twline ]
}
waiting() { [ "$(sta state)" = waiting ]; }
dos_result() { tr -d '\r\n ' < "$d/c/RESULT.TXT" 2>/dev/null; }
finished() { [ -s "$d/c/DONE.TXT" ] && [ -s "$d/dosbox.exit" ]; }

command -v ssh > /dev/null && command -v socat > /dev/null && ssh_mode=ssh ||
  { ssh_mode=; echo "skip: ssh: ssh or socat is not installed"; }
for mode in tcp tcp-listen $ssh_mode; do
  node "$mode" || continue
  start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE $LOOP"
  wait_for "Ready On Com1" 10 || { fail "$mode: the switch did not come up: $(screen)"; continue; }

  # The BBS hangs up: a goodbye makes the DOS side drop DTR.
  rm -f "$d/go"
  timeout 60 python3 "$HERE/dos_caller.py" "$port" goodbye "$d/go" > "$d/caller1.out" 2>&1 &
  caller=$!
  until_true 40 held_by_twline &&
    pass "$mode: TARNWICK.STA: in a call, held by twline" ||
    fail "$mode: TARNWICK.STA: $(cat "$d/TARNWICK.STA" 2>/dev/null)"
  sup=$(sta supervisor)
  grep -q tarnwick-loop "/proc/$sup/cmdline" 2>/dev/null &&
    pass "$mode: its supervisor is the loop" || fail "$mode: supervisor $sup"
  "$TWSTATUS" "$d" | grep -qF "in a call (connect 9600 bps, held by PID $(sta pid))" &&
    pass "$mode: twstatus shows the call and its holder" || fail "$mode: $("$TWSTATUS" "$d")"
  # A second switch cannot take the held line, and leaves the record as it is.
  (cd "$d" && timeout 20 "$TARNWICK" < /dev/null > second-switch.out 2>&1)
  second=$?
  [ "$second" = 253 ] && grep -q "held by $(sta pid) (twline)" "$d/second-switch.out" &&
    held_by_twline &&
    pass "$mode: a second switch ends with 253, naming twline, and TARNWICK.STA still names it" ||
    fail "$mode: second switch $second: $(cat "$d/second-switch.out"; cat "$d/TARNWICK.STA")"
  touch "$d/go"
  wait "$caller"
  grep -q "^banner" "$d/caller1.out" && pass "$mode: the DOS banner arrives" ||
    fail "$mode: $(cat "$d/caller1.out"; tail -n 5 "$d/dosbox.log")"
  grep -q "exact True" "$d/caller1.out" && pass "$mode: FF 00 and +++ come back unchanged" ||
    fail "$mode: echo: $(cat "$d/caller1.out")"
  late=$(sed -n 's/^hung up \([0-9]*\) ms.*/\1/p' "$d/caller1.out")
  [ -n "$late" ] && [ "$late" -lt 2000 ] &&
    pass "$mode: the DOS side's DTR drop hangs the caller up ($late ms)" ||
    fail "$mode: hang-up: $(cat "$d/caller1.out")"
  until_true 20 finished && [ "$(dos_result)" = bbs-hung-up ] ||
    fail "$mode: after the goodbye: $(dos_result) $(cat "$d/dosbox.exit" 2>/dev/null)"
  sed -n 's/^echo \([0-9.]*\) ms.*/echo time ('"$mode"'): \1 ms/p' "$d/caller1.out"

  # The caller hangs up: DOSBox finishes its batch file and ends by itself.
  until_true 20 waiting || fail "$mode: not waiting for the second call: $(sta state)"
  wait_for "Ready On Com1" 10
  rm -f "$d/go"
  timeout 60 python3 "$HERE/dos_caller.py" "$port" leave > "$d/caller2.out" 2>&1
  grep -q "^left" "$d/caller2.out" || fail "$mode: second call: $(cat "$d/caller2.out")"
  until_true 30 finished || fail "$mode: DOSBox did not end: $(tail -n 5 "$d/dosbox.log")"
  [ "$(dos_result)" = carrier-dropped ] &&
    pass "$mode: the DOS probe sees DSR fall and the batch file runs to its end" ||
    fail "$mode: the DOS side says: $(dos_result)"
  [ "$(cat "$d/dosbox.exit" 2>/dev/null)" = 0 ] && pass "$mode: DOSBox exits 0, not killed" ||
    fail "$mode: DOSBox ended with $(cat "$d/dosbox.exit" 2>/dev/null)"
  until_true 20 waiting && pass "$mode: the node is back to waiting" ||
    fail "$mode: after the call: $(cat "$d/TARNWICK.STA")"

  wait_for "Ready On Com1" 10
  key M-x
  code=$(wait_exit "$d" 15)
  [ "$code" = 0 ] || fail "$mode: the loop ends with $code on Alt-X: $(screen)"
  kill "$MODEM_PID" 2>/dev/null; wait "$MODEM_PID" 2>/dev/null; MODEM_PID=
  stop_all
done

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
