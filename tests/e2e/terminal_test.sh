#!/bin/sh
# The switch in a real terminal: every way out leaves the terminal in its modes with the
# cursor shown and the program's last lines readable; a small terminal and no terminal.
#   terminal_test.sh TARNWICK TWCONFIG TWMODEM
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3
. "$(dirname "$0")/lib.sh"

# closing_line_kept TEXT: TEXT is followed by the empty line written after it, and only then
# by what the shell ran next ("DONE"), as the screen's next output followed it on DOS.
closing_line_kept() {
  [ "$(screen | grep -A2 -F -- "$1" | tail -n +2 | tr '\n' '|')" = "|DONE|" ]
}

# A line served by the virtual modem.
with_modem() {
  (cd "$1" && exec "$TWMODEM" -q -t 0 -l 1 < /dev/null > modem.log 2>&1) &
  echo $! > "$1/modem.pid"
  for i in 1 2 3 4 5 6 7 8 9 10; do [ -S "$1/COM1" ] && break; sleep 0.1; done
}
stop_modem() { [ -f "$1/modem.pid" ] && kill "$(cat "$1/modem.pid")" 2>/dev/null; }

# No TARNWICK.CFG: the configuration error stays on the terminal, exit 251.
d=$(new_dir nocfg)
start "$d" 80 25 "$TARNWICK"
code=$(wait_exit "$d")
[ "$code" = 251 ] && pass "no config: exit 251" || fail "no config: exit $code"
screen | grep -qF "Tarnwick v1.5 configuration file error! ■ Please run TWSETUP.EXE ■" &&
  pass "no config: message readable" || fail "no config: message gone: $(screen)"
closing_line_kept "Please run TWSETUP.EXE" && pass "no config: closing empty line kept" ||
  fail "no config: closing empty line lost: $(screen)"
modes_restored "$d" && pass "no config: modes restored" || fail "no config: modes changed"
cursor_visible && pass "no config: cursor shown" || fail "no config: cursor hidden"

# COM5: the communications error (exit 252: the line cannot be opened), no files.
d=$(new_dir com5)
"$TWCONFIG" --raw --set ComPort=4 "$d/TARNWICK.CFG"
start "$d" 80 25 "$TARNWICK"
code=$(wait_exit "$d")
[ "$code" = 252 ] && pass "COM5: exit 252" || fail "COM5: exit $code"
screen | grep -qF "Error Initializing Communications!  Please Run TWSETUP.EXE." &&
  pass "COM5: message" || fail "COM5: no message: $(screen)"
ls "$d" | grep -qiE 'TARNWICK.DAT|\.TWK$' && fail "COM5: files created" || pass "COM5: no files"

# A short TARNWICK.CFG: run-time error 100.
d=$(new_dir short)
head -c 100 /dev/zero > "$d/TARNWICK.CFG"
start "$d" 80 25 "$TARNWICK"
code=$(wait_exit "$d")
[ "$code" = 100 ] && pass "short config: exit 100" || fail "short config: exit $code"
screen | grep -qE "Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\." &&
  pass "short config: run-time error shown" || fail "short config: $(screen)"
modes_restored "$d" && cursor_visible && pass "short config: terminal restored" ||
  fail "short config: terminal not restored"

# switch_case NAME [COLS ROWS]: a default configuration, the modem on ./COM1 and the switch
# started in tmux; sets d.
switch_case() {
  d=$(new_dir "$1")
  "$TWCONFIG" --default "$d/TARNWICK.CFG"
  with_modem "$d"
  start "$d" "${2:-80}" "${3:-25}" "$TARNWICK"
}
# ended NAME EXPECTED-CODE [TEXT]: the exit code, TEXT still readable, the terminal restored.
ended() {
  code=$(wait_exit "$d")
  [ "$code" = "$2" ] && pass "$1: exit $2" || fail "$1: exit $code"
  if [ -n "${3:-}" ]; then
    screen | grep -qF -- "$3" && pass "$1: last line readable" || fail "$1: $(screen)"
  fi
  modes_restored "$d" && cursor_visible && pass "$1: terminal restored" ||
    fail "$1: terminal not restored"
  stop_modem "$d"
}
switch_pid() { pgrep -P "$(tm display -p -t e2e '#{pane_pid}')" | head -1; }

# Alt-X: the thank-you line.
switch_case altx
wait_for "Ready On Com1" 5 && pass "Alt-X: ready screen" || fail "Alt-X: no ready screen: $(screen)"
key M-x
ended Alt-X 0 "■ Thank you for using Tarnwick v1.6!"
closing_line_kept "Thank you for using" && pass "Alt-X: closing empty line kept" ||
  fail "Alt-X: closing empty line lost: $(screen)"

# An exit code: the local logon hands the line on with code 3.
switch_case altb
wait_for "Ready On Com1" 5
key M-b
ended Alt-B 3 "■ Loading BBS... Please Wait."

# SIGTERM: the chain runs, the process ends by the signal.
switch_case sigterm
wait_for "Ready On Com1" 5
kill -TERM "$(switch_pid)"
ended SIGTERM 143

# A terminal smaller than 80 x 25: says so and keeps running; grown, it redraws.
switch_case small 60 20
wait_for "needs a terminal of 80 x 25" 5 && pass "small: says so" || fail "small: $(screen)"
tm resize-window -t e2e -x 80 -y 25 2>/dev/null
wait_for "Ready On Com1" 5 && pass "small: redrawn when grown" || fail "small: not redrawn: $(screen)"
key M-x
ended small 0

# Pong: every frame shows a whole step, the ball within its paddles' span (P .. P + 8), never
# the ball moved and the paddles not yet.
d=$(new_dir pong)
"$TWCONFIG" --default "$d/TARNWICK.CFG"
"$TWCONFIG" --set SaverIndex=pong "$d/TARNWICK.CFG"
with_modem "$d"
start "$d" 80 25 "$TARNWICK"
wait_for "Ready On Com1" 5
# Captures at uneven times, so none keeps step with the animation's passes.
for pause in $(awk 'BEGIN { srand(7); for (i = 0; i < 200; i++) printf "%.3f\n", 0.005 + rand() * 0.05 }'); do
  screen; echo "====="; sleep "$pause"
done > "$d/captures"
half=$(python3 - "$d/captures" <<'PY'
import sys
half = seen = 0
for capture in open(sys.argv[1], encoding="utf-8").read().split("=====\n"):
    rows = capture.split("\n")
    paddle = rows[1].find("\u2584\u250c") if len(rows) > 23 else -1
    balls = [x for row in rows[2:23] for x, ch in enumerate(row) if ch in "/\u2500\\\u2502"]
    if paddle < 0 or len(balls) != 1:
        continue
    seen += 1
    half += not paddle <= balls[0] <= paddle + 8
print(f"{half} of {seen}")
PY
)
case $half in
  "0 of "[1-9]*) pass "Pong: whole steps only ($half captures half a step)" ;;
  *) fail "Pong: $half captures show the ball outside its paddles" ;;
esac
key M-x
ended Pong 0

# Headless: standard output not a terminal.
d=$(new_dir headless)
"$TWCONFIG" --default "$d/TARNWICK.CFG"
with_modem "$d"
(cd "$d" && exec "$TARNWICK" > out.txt 2>&1 < /dev/null) & echo $! > "$d/tw.pid"
sleep 1
kill -0 "$(cat "$d/tw.pid")" 2>/dev/null && pass "headless: runs" || fail "headless: ended: $(cat "$d/out.txt")"
kill -TERM "$(cat "$d/tw.pid")"
sleep 0.5
kill -0 "$(cat "$d/tw.pid")" 2>/dev/null && fail "headless: SIGTERM ignored" || pass "headless: SIGTERM ends it"
grep -q "Brought Up" "$d"/*.TWK && pass "headless: logged its start" || fail "headless: no log"
stop_modem "$d"

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
