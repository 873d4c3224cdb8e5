#!/bin/bash
# The virtual modem as an SSH front door, with OpenSSH's client. In tmux: the caller sees the
# switch's banner and the demo BBS, talks to it, and when the BBS ends his ssh ends too; a
# caller who hangs up with ~. ends the call and the switch comes back. Then lrzsz through
# `ssh -e none` (no escape character: every byte is the caller's): a 384 KiB file of every
# byte value and random bytes, from the line to the caller and from the caller to the line,
# each copy the same.
#   ssh_test.sh TARNWICK TWCONFIG TWMODEM TWLINE TWDEMOBBS LOOPSCRIPT
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3 TWLINE=$4 TWDEMOBBS=$5 LOOP=$6
. "$(dirname "$0")/lib.sh"
for p in ssh rz sz socat; do
  command -v "$p" > /dev/null || { echo "skip: $p is not installed"; exit 0; }
done

# ssh_to DIR: the OpenSSH client's command line for the modem in DIR, trusting its key on
# first sight into DIR/known_hosts, reading no user configuration.
ssh_to() {
  echo "ssh -F none -tt -p $(cat "$1/ssh.port") -o StrictHostKeyChecking=accept-new" \
    "-o UserKnownHostsFile=$1/known_hosts -o BatchMode=yes bbs@127.0.0.1"
}

# node DIR: a configuration and the virtual modem with an SSH door (9600) on DIR/COM1.
node() {
  "$TWCONFIG" --set BaudRate=57600 --set ExitCodeModifier=20 --set SaverIndex=default \
    --set CarrierWait=3 "$1/TARNWICK.CFG"
  (cd "$1" && exec "$TWMODEM" -l 1 -t 0 --ssh-port auto --ssh-port-file ssh.port -r 9600 \
    < /dev/null 2> modem.log) &
  MODEM_PID=$!
  modem_port "$1/ssh.port" > /dev/null || fail "the modem wrote no SSH port: $(cat "$1/modem.log")"
  until_true 5 test -S "$1/COM1" || fail "the modem did not start: $(cat "$1/modem.log")"
}
stop_node() { kill "$MODEM_PID" 2>/dev/null; wait "$MODEM_PID" 2>/dev/null; MODEM_PID=; }

# ---- the demo BBS through the operator's loop, the caller in a second tmux window
d=$(new_dir demo)
node "$d"
grep -q "SSH host key ssh-ed25519 SHA256:" "$d/modem.log" && pass "the key's fingerprint is logged" ||
  fail "no fingerprint: $(cat "$d/modem.log")"
start "$d" 80 25 "TWCONFIG=$TWCONFIG TARNWICK=$TARNWICK TWLINE=$TWLINE BBS=$TWDEMOBBS $LOOP"
wait_for "Ready On Com1" 5 || fail "the switch did not come up: $(screen)"
tm new-window -d -t e2e:1 -c "$d" sh
call() { tm send-keys -t e2e:1 "$(ssh_to "$d"); echo ssh-ended=\$?" Enter; }

call
caller_shows "TWK v1\.6" 15 && pass "the SSH caller gets the switch's banner" || fail "no banner: $(caller)"
caller_shows "Type a line and press Enter:$" 20 && pass "the demo BBS greets the SSH caller" ||
  fail "no BBS: $(caller)"
tm send-keys -t e2e:1 "hello over ssh" Enter
caller_shows "You said: hello over ssh" 5 && pass "the BBS hears him" || fail "$(caller | tail -n 4)"
caller_shows "ssh-ended=0" 10 && pass "the BBS ends: the caller's ssh ends, exit status 0" ||
  fail "still connected: $(caller | tail -n 4)"
wait_for "Ready On Com1" 15 && pass "the switch is back" || fail "$(screen)"

# The caller hangs up with OpenSSH's escape, at the BBS's prompt.
tm send-keys -t e2e:1 clear Enter
call
caller_shows "Type a line and press Enter:$" 25 || fail "hang-up: no BBS: $(caller)"
tm send-keys -t e2e:1 "~."
caller_shows "ssh-ended=255" 5 && pass "~. ends the caller's ssh" || fail "hang-up: $(caller | tail -n 4)"
until_true 10 grep -q "bbs@127.0.0.1:[0-9]* hung up" "$d/modem.log" &&
  pass "the modem saw the hang-up" || fail "hang-up: $(tail -n 5 "$d/modem.log")"
wait_for "Ready On Com1" 20 && pass "the switch comes back after the caller's hang-up" || fail "$(screen)"
key M-x
code=$(wait_exit "$d" 10)
[ "$code" = 0 ] && pass "the loop ends on Alt-X" || fail "loop exit $code"
stop_node

# ---- lrzsz both ways through ssh -e none, with the switch alone and twline on the line
payload=$E2E_ROOT/payload.bin
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 512)' > "$payload"
head -c 262144 /dev/urandom >> "$payload"

# transfer WAY LINE_PROGRAM CALLER_PROGRAM: the caller's program runs behind socat on ssh's
# terminal, in DIR/caller; the line's under twline once the switch has answered. The
# caller's program talks to socat over a socket pair, not a pty: lrzsz flushes its terminal
# both ways as it ends (TCIOFLUSH), and on a pty that throws away sz's last "OO" if socat has
# not read it yet, leaving rz to wait out its three 10 s tries for it.
transfer() {
  d=$(new_dir "lrzsz-$1")
  node "$d"
  mkdir -p "$d/caller" "$d/line"
  start "$d" 80 25 "$TARNWICK"
  wait_for "Ready On Com1" 5 || fail "$1: the switch did not come up: $(screen)"
  (cd "$d/caller" && exec timeout 60 socat "EXEC:$(ssh_to "$d") -q -e none,pty,raw,echo=0" \
    "EXEC:$3" > ../socat.log 2>&1) &
  caller_pid=$!
  code=$(wait_exit "$d" 20)
  [ "$code" = 23 ] && pass "$1: the switch answers the SSH caller (exit 23)" || fail "$1: exit $code"
  t0=$(date +%s%3N)
  (cd "$d" && timeout 60 "$TWLINE" -- sh -c "cd line && exec $2") > "$d/twline.out" 2>&1
  status=$?
  t1=$(date +%s%3N)
  [ "$status" = 0 ] && pass "$1: the line's program ends well" || fail "$1: twline $status: $(cat "$d/twline.out")"
  until_true 10 sh -c "! kill -0 $caller_pid 2>/dev/null" && pass "$1: the caller's ssh ends after the transfer" ||
    fail "$1: the caller is still connected: $(tail -n 3 "$d/modem.log")"
  echo "rate ($1): $(stat -c %s "$payload") bytes in $((t1 - t0)) ms"
}
transfer to-caller "sz -q $payload" "rz -y"
cmp -s "$payload" "$d/caller/payload.bin" && pass "to-caller: the caller's copy is the same" ||
  fail "to-caller: copies differ: $(ls -l "$d/caller"; tail -c 300 "$d/socat.log")"
stop_node
# The caller stays on after his sz is done, as a caller's terminal does, until the line's
# rz has ended and the BBS's end hangs him up: a hang-up of his own could reach rz (as
# carrier loss) before it has said its last word and ended.
printf '#!/bin/sh\nsz -q "$1"; exec cat > /dev/null\n' > "$E2E_ROOT/send_and_stay"
chmod +x "$E2E_ROOT/send_and_stay"
transfer from-caller "rz -y" "$E2E_ROOT/send_and_stay $payload"
cmp -s "$payload" "$d/line/payload.bin" && pass "from-caller: the line's copy is the same" ||
  fail "from-caller: copies differ: $(ls -l "$d/line"; cat "$d/twline.out")"
stop_node

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
