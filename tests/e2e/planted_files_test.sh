#!/bin/bash
# The real switch, run as root in a BBS directory another user may write, against names that
# user planted there: links to a victim file (another user's, mode 600), a FIFO. Whatever is
# planted, no file outside the switch's own is changed or removed; a refused file is named
# with the reason, and the switch either goes on answering or ends with the documented code.
# A link of root's own, and of the user the switch runs as, is still followed where no other
# user can move it (a sticky directory). The line's name (./COM1) keeps the same rules, and
# nothing of a file is ever printed. twconfig keeps the same rules for TARNWICK.CFG, and the
# loop script for its settings file and the node's own copy of it. Needs root (to plant as
# another user, and to mount a small file system to fill); skipped otherwise.
#   planted_files_test.sh TARNWICK TWCONFIG TWMODEM
TARNWICK=$1 TWCONFIG=$2 TWMODEM=$3
. "$(dirname "$0")/lib.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv > /dev/null; then
  echo "skipped: needs root and setpriv"
  exit 77
fi
PLANTER=65534   # the user who may write the BBS directory (nobody)
VICTIM=4242     # the owner of the file the planted names aim at
chmod 755 "$E2E_ROOT"
as_planter() { setpriv --reuid=$PLANTER --regid=$PLANTER --clear-groups "$@"; }
LOG=$(date +%m%d%y).TWK

# The victim: a file of another user's, in a directory of its own, and a fingerprint of that
# directory (names, modes, owners, contents) to compare after the switch ran.
make_victim() {
  v=$(new_dir "$1-victim")
  printf 'the victim'"'"'s own data, more than thirty-six bytes of it\n' > "$v/secret"
  chown $VICTIM:$VICTIM "$v" "$v/secret"; chmod 600 "$v/secret"; chmod 755 "$v"
  echo "$v"
}
fingerprint() { (cd "$1" && find . -printf '%p %y %m %U:%G %s %l\n' | sort && cat ./* 2>/dev/null | md5sum); }

# A node directory of the BBS user's, the switch's configuration in it.
make_node() {
  n=$(new_dir "$1")
  "$TWCONFIG" --set SaverIndex=default "$n/TARNWICK.CFG"
  chown $PLANTER:$PLANTER "$n"; chmod 775 "$n"
  echo "$n"
}

# plant CASE NODE VICTIM: what the user leaves in the node directory.
plant() {
  case $1 in
    dat-tmp-link) as_planter ln -s "$3/secret" "$2/TARNWICK.DAT.tmp" ;;
    sta-tmp-link) as_planter ln -s "$3/secret" "$2/TARNWICK.STA.tmp" ;;
    log-link)     as_planter ln -s "$3/secret" "$2/$LOG" ;;
    dat-link)     as_planter ln -s "$3/secret" "$2/TARNWICK.DAT" ;;
    nfo-link)     as_planter ln -s "$3/secret" "$2/TARNWICK.NFO" ;;
    cfg-link)     mv "$2/TARNWICK.CFG" "$3/TARNWICK.CFG"
                  as_planter ln -s "$3/TARNWICK.CFG" "$2/TARNWICK.CFG" ;;
    dat-fifo)     as_planter mkfifo "$2/TARNWICK.DAT" ;;
    sta-fifo)     as_planter mkfifo "$2/TARNWICK.STA" ;;
    log-fifo)     as_planter mkfifo "$2/$LOG" ;;
    *) echo "no such case $1"; exit 2 ;;
  esac
}

# CASE | how the switch must end (runs: still answering after 2 s) | what it must say
cases=(
  "dat-tmp-link|runs|"
  "sta-tmp-link|runs|"
  "log-link|5|$LOG is a link owned by uid $PLANTER; not followed"
  "dat-link|5|TARNWICK.DAT is a link owned by uid $PLANTER; not followed"
  "nfo-link|runs|"
  "cfg-link|config|TARNWICK.CFG is a link owned by uid $PLANTER; not followed"
  "dat-fifo|5|TARNWICK.DAT is a FIFO, not a regular file; not used"
  "sta-fifo|runs|TARNWICK.STA not written: TARNWICK.STA is a FIFO, not a regular file; not used"
  "log-fifo|5|$LOG is a FIFO, not a regular file; not used"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name outcome said <<< "$row"
  v=$(make_victim "$name")
  d=$(make_node "$name")
  plant "$name" "$d" "$v"
  before=$(fingerprint "$v")
  planted=$(find "$d" -mindepth 1 -maxdepth 1 -printf '%y %f\n')
  scripted_modem "$d" "$d/modem.log" -t 0
  start_ms=$(date +%s%3N)
  (cd "$d" && exec "$TARNWICK" < /dev/null > out.txt 2>&1) & pid=$!
  for i in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    sleep 0.5
    kill -TERM "$pid"; wait "$pid"; code=$?
    ended=runs
  else
    wait "$pid"; code=$?
    ended=$code
  fi
  took=$(( $(date +%s%3N) - start_ms ))
  stop_scripted_modem
  out=$(cat -v "$d/out.txt")

  case $outcome in
    runs)   [ "$ended" = runs ] && [ "$code" = 143 ] ;;
    config) [ "$ended" != runs ] && [ "$code" = 251 ] &&
              grep -q "configuration cannot be read" "$d/out.txt" ;;
    *)      [ "$ended" = "$outcome" ] && grep -q "Runtime error $outcome" "$d/out.txt" ;;
  esac && pass "$name: $outcome" || fail "$name: wanted $outcome, got $ended (exit $code, ${took} ms): $out"
  [ "$(fingerprint "$v")" = "$before" ] && pass "$name: the victim's directory is untouched" ||
    fail "$name: the victim's directory changed: $(fingerprint "$v")"
  [ -n "$said" ] && { grep -qF -- "$said" "$d/out.txt" && pass "$name: says why" ||
    fail "$name: does not say '$said': $out"; }
  # What was planted is still there as planted (a link stays a link, and is not removed).
  while read -r mode target; do
    case $mode in
      l*) [ -L "$d/$target" ] || fail "$name: the planted link $target was removed or replaced" ;;
      p*) [ -p "$d/$target" ] || fail "$name: the planted FIFO $target was removed or replaced" ;;
    esac
  done <<< "$planted"
  # A planted temporary name is not used: the switch's own records are plain files.
  case $name in
    dat-tmp-link) [ -f "$d/TARNWICK.DAT" ] && [ ! -L "$d/TARNWICK.DAT" ] &&
      pass "$name: TARNWICK.DAT is a file of its own" || fail "$name: TARNWICK.DAT: $(ls -l "$d")" ;;
    sta-tmp-link) grep -q "^state=" "$d/TARNWICK.STA" && [ ! -L "$d/TARNWICK.STA" ] &&
      pass "$name: TARNWICK.STA is a file of its own" || fail "$name: TARNWICK.STA: $(ls -l "$d")" ;;
    sta-fifo) [ "$(grep -c "TARNWICK.STA not written" "$d/$LOG")" = 1 ] &&
      pass "$name: told once in the log" || fail "$name: log: $(cat -v "$d/$LOG")" ;;
  esac
done

# ---- The line's name, links others could have moved, files of several names ----
# run_switch DIR [PREFIX...]: the switch in DIR for at most 2 s; sets ended (runs, or the
# exit code it ended with by itself), code, o (the file of what it printed, outside DIR, whose
# disk may be full) and out (that, made visible).
run_switch() {
  rs_dir=$1; shift
  o="$E2E_ROOT/out-$(basename "$rs_dir").txt"
  (cd "$rs_dir" && exec "$@" "$TARNWICK" < /dev/null > "$o" 2>&1) & pid=$!
  until_true 2 eval '! kill -0 $pid 2>/dev/null'
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"; wait "$pid"; code=$? ended=runs
  else
    wait "$pid"; code=$? ended=$code
  fi
  out=$(cat -v "$o")
}
# note_connections DIR: a listener that writes DIR/connected when anything connects to it;
# its port is in DIR/port once it listens.
note_connections() {
  python3 -c 'import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
open(sys.argv[1] + "/port.new", "w").write(str(s.getsockname()[1]))
import os; os.rename(sys.argv[1] + "/port.new", sys.argv[1] + "/port")
c, _ = s.accept(); open(sys.argv[1] + "/connected", "w").write("connected\n")' "$1" &
  PIDS="$PIDS $!"
  until_true 5 test -s "$1/port"
}
SECRET="the victim's own data"   # in every victim file: never printed

# shared_node CASE MODE OWNER: a node directory of that owner and mode, the switch's modem in it.
shared_node() {
  n=$(make_node "$1")
  chown "$3:$3" "$n"; chmod "$2" "$n"
  echo "$n"
}

# plant_line CASE NODE VICTIM: what is put in the node directory for the case.
plant_line() {
  case $1 in
    com1-link)    as_planter ln -s "$3/secret" "$2/COM1" ;;
    com1-address) note_connections "$2"
                  as_planter sh -c "echo rfc2217://127.0.0.1:$(cat "$2/port") > '$2/COM1'" ;;
    com1-socket)  rm -f "$2/script"; mkfifo "$2/script"
                  (cd "$2" && exec setpriv --reuid=$PLANTER --regid=$PLANTER --clear-groups \
                    "$TWMODEM" -l 1 -t 0 < script 2> modem.log) &
                  MODEM_PID=$!; exec 7> "$2/script"
                  until_true 5 test -S "$2/COM1" ;;
    com1-text)    cp "$3/secret" "$2/COM1" ;;   # root's own COM1, whatever it holds
    moved-link)   ln -s "$3/secret" "$2/STATS.LNK"          # root's link, for another use
                  as_planter mv "$2/STATS.LNK" "$2/TARNWICK.DAT" ;;
    owners-link)  ln -s "$3/secret" "$2/TARNWICK.DAT" ;;      # root's, in the user's directory
    log-hardlink) ln "$3/secret" "$2/$LOG" ;;   # as anyone may where protected_hardlinks=0
    *) echo "no such case $1"; exit 2 ;;
  esac
}

# CASE | node mode | node owner | modem (root's) | how the switch ends | what it must say
line_cases=(
  "com1-link|775|$PLANTER|no|line|./COM1 is a link owned by uid $PLANTER; not followed"
  "com1-address|775|$PLANTER|no|line|./COM1 is an address file owned by nobody (uid $PLANTER), and the switch runs as root"
  "com1-socket|775|$PLANTER|no|line|./COM1 is a socket owned by nobody (uid $PLANTER), and the switch runs as root"
  "com1-text|775|$PLANTER|no|line|./COM1: line 1: expected rfc2217://HOST:PORT, found a line that does not begin with rfc2217://"
  "moved-link|777|0|yes|5|TARNWICK.DAT is a link in DIR, which others may write (mode 0777) and which has no sticky bit; not followed (set it with chmod +t, or keep links out of it)"
  "owners-link|755|$PLANTER|yes|5|TARNWICK.DAT is a link in DIR, a directory of nobody, who may move any name in it; not followed"
  "log-hardlink|775|$PLANTER|yes|5|$LOG has 2 hard links; not appended to"
)
for row in "${line_cases[@]}"; do
  IFS='|' read -r name mode owner modem outcome said <<< "$row"
  v=$(make_victim "$name")
  d=$(shared_node "$name" "$mode" "$owner")
  [ "$modem" = yes ] && scripted_modem "$d" "$d/modem.log" -t 0
  plant_line "$name" "$d" "$v"
  before=$(fingerprint "$v")
  run_switch "$d"
  stop_scripted_modem; stop_all
  case $outcome in
    line) [ "$ended" = 252 ] && grep -q "the line cannot be opened" "$o" ;;
    *)    [ "$ended" = "$outcome" ] && grep -q "Runtime error $outcome" "$o" ;;
  esac && pass "$name: $outcome" || fail "$name: wanted $outcome, got $ended (exit $code): $out"
  [ "$(fingerprint "$v")" = "$before" ] && pass "$name: the victim's directory is untouched" ||
    fail "$name: the victim's directory changed: $(fingerprint "$v")"
  grep -qF -- "${said//DIR/$d}" "$o" && pass "$name: says why" ||
    fail "$name: does not say '${said//DIR/$d}': $out"
  # (A log of two names is the victim's file itself.)
  ! cat "$o" $(find "$d" -name '*.TWK' -links 1) | grep -qF "$SECRET" &&
    pass "$name: prints nothing of the file" || fail "$name: the victim's text was printed: $out"
  [ "$modem" = yes ] || { [ ! -e "$d/connected" ] && ! grep -q "serial client connected" "$d/modem.log" 2>/dev/null &&
    pass "$name: connects to nothing of the other user's" || fail "$name: connected: $(cat "$d/modem.log")"; }
done

# In a directory with the sticky bit (as /tmp) the other user cannot move root's link, and
# root's links there are followed; a full disk makes the record be written in place, which a
# file of two names refuses.
d=$(shared_node sticky 1777 0)
r=$(new_dir sticky-ramdisk)
ln -s "$r/TARNWICK.DAT" "$d/TARNWICK.DAT"
ln -s "$r/OTHER" "$d/STATS.LNK"
! as_planter mv "$d/STATS.LNK" "$d/TARNWICK.DAT" 2>/dev/null && ! as_planter rm "$d/TARNWICK.DAT" 2>/dev/null &&
  pass "sticky: the other user cannot move root's link" || fail "sticky: the link was moved: $(ls -l "$d")"
scripted_modem "$d" "$d/modem.log" -t 0
run_switch "$d"
stop_scripted_modem
[ "$ended" = runs ] && [ "$code" = 143 ] && [ -L "$d/TARNWICK.DAT" ] && [ "$(stat -c %s "$r/TARNWICK.DAT" 2>/dev/null)" = 36 ] &&
  pass "sticky: root's link is followed" || fail "sticky: exit $code, $(ls -l "$d" "$r"), $out"

full=$(new_dir full-disk)
# Only on a small file system of its own: the disk is filled to the brim.
if ! mount -t tmpfs -o size=256k tmpfs "$full"; then
  fail "full disk: cannot mount a small file system"
else
  trap 'umount "$full" 2>/dev/null; cleanup' EXIT
  v=$(make_victim full-disk/dat-hardlink)
  d=$(make_node full-disk/dat-hardlink)
  ln "$v/secret" "$d/TARNWICK.DAT"
  printf 'an earlier entry\r\n' > "$d/$LOG"   # the log's page is there already
  before=$(fingerprint "$v")
  scripted_modem "$d" "$d/modem.log" -t 0
  dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null   # until the disk is full
  run_switch "$d"
  stop_scripted_modem
  [ "$ended" = 5 ] && grep -qF "TARNWICK.DAT has 2 hard links; not rewritten in place" "$o" &&
    pass "full disk: a record of two names is not written in place" || fail "full disk: exit $code: $out"
  [ "$(fingerprint "$v")" = "$before" ] && pass "full disk: the victim's file is untouched" ||
    fail "full disk: the victim's file changed: $(fingerprint "$v")"
  umount "$full"
fi
# ---- end of the line's name, moved links and files of several names ----

# Links the sysop made, or the node's own user, are followed: the records land where they lead.
for owner in root user; do
  d=$(make_node "link-of-$owner")
  r=$(new_dir "link-of-$owner-ramdisk")
  chmod 1775 "$d"   # a link is followed where no other user can move it
  if [ $owner = root ]; then
    chown root:root "$d"
    ln -s "$r/TARNWICK.DAT" "$d/TARNWICK.DAT"
    run=""
  else
    # The switch as the node's user, the link that user's own.
    chown $PLANTER:$PLANTER "$r" "$d/TARNWICK.CFG"
    as_planter ln -s "$r/TARNWICK.DAT" "$d/TARNWICK.DAT"
    run="setpriv --reuid=$PLANTER --regid=$PLANTER --clear-groups"
  fi
  scripted_modem "$d" "$d/modem.log" -t 0
  chmod 666 "$d/COM1" 2>/dev/null
  (cd "$d" && exec $run "$TARNWICK" < /dev/null > out.txt 2>&1) & pid=$!
  sleep 1.5
  kill -TERM "$pid" 2>/dev/null; wait "$pid"; code=$?
  stop_scripted_modem
  [ "$code" = 143 ] && [ -L "$d/TARNWICK.DAT" ] && [ "$(stat -c %s "$r/TARNWICK.DAT" 2>/dev/null)" = 36 ] &&
    pass "a link of the $owner's is followed: the record is where it leads" ||
    fail "a link of the $owner's: exit $code, $(ls -l "$d" "$r"), $(cat -v "$d/out.txt")"
done

# twconfig, as root, on a TARNWICK.CFG the user made a link to the victim.
v=$(make_victim twconfig)
d=$(make_node twconfig)
rm "$d/TARNWICK.CFG"
as_planter ln -s "$v/secret" "$d/TARNWICK.CFG"
before=$(fingerprint "$v")
"$TWCONFIG" --set SaverIndex=random-cursor "$d/TARNWICK.CFG" > "$d/out.txt" 2>&1; code=$?
[ "$code" != 0 ] && grep -qF "TARNWICK.CFG is a link owned by uid $PLANTER; not followed" "$d/out.txt" &&
  [ "$(fingerprint "$v")" = "$before" ] && pass "twconfig: refuses the planted link, says why" ||
  fail "twconfig: exit $code: $(cat "$d/out.txt"); $(fingerprint "$v")"

# ---------------------------------------------------------------------------------------------
# The loop's own settings, planted: the loop script runs as root in a directory the user may
# write, and reads ./tarnwick-loop.conf (and, as the unit has it, runs ./tarnwick-loop.sh)
# only when no other user can have written or placed it. The planted files would leave a
# mark of root's (and end the loop with 0) if they ran; instead the loop says why and ends
# with 251 before it starts anything. Root's own file in a sticky directory is read.
LOOP=$(cd "$(dirname "$0")/../../examples" && pwd)/tarnwick-loop.sh
ran_mark='id -u > "$PWD/ran-as"; exit 0'

# loop_dir NAME MODE OWNER: a node directory of that mode and owner, with a configuration.
loop_dir() {
  n=$(new_dir "loop-$1")
  "$TWCONFIG" --set SaverIndex=default "$n/TARNWICK.CFG" 2> /dev/null
  chown "$3" "$n"; chmod "$2" "$n"
  echo "$n"
}

# plant_loop CASE DIR: what the user (or the sysop) leaves there.
plant_loop() {
  case $1 in
    conf-of-user)       as_planter sh -c "echo '$ran_mark' > '$2/tarnwick-loop.conf'" ;;
    conf-of-user-*)     as_planter sh -c "echo '$ran_mark' > '$2/tarnwick-loop.conf'" ;;
    root-conf-777)      echo "$ran_mark" > "$2/tarnwick-loop.conf" ;;
    link-of-user)       k=$(new_dir "loop-$1-keep"); echo "$ran_mark" > "$k/node.conf"
                        as_planter ln -s "$k/node.conf" "$2/tarnwick-loop.conf" ;;
    script-of-user)     as_planter sh -c "echo '$ran_mark' > '$2/tarnwick-loop.sh'" ;;
    root-conf-sticky)   echo "$ran_mark" > "$2/tarnwick-loop.conf" ;;
    *) echo "no such case $1"; exit 2 ;;
  esac
}

# CASE | directory mode | its owner | exit | what the loop must say (empty: it read the file)
loop_cases=(
  "conf-of-user|775|$PLANTER|251|its directory . belongs to uid $PLANTER, who could replace it"
  "conf-of-user-777|777|0|251|its directory . can be written by others (mode 777) and is not sticky"
  "conf-of-user-sticky|1777|0|251|./tarnwick-loop.conf belongs to uid $PLANTER"
  "root-conf-777|777|0|251|its directory . can be written by others (mode 777) and is not sticky"
  "link-of-user|1777|0|251|./tarnwick-loop.conf belongs to uid $PLANTER"
  "script-of-user|1777|0|251|./tarnwick-loop.sh belongs to uid $PLANTER"
  "root-conf-sticky|1777|0|0|"
)

for row in "${loop_cases[@]}"; do
  IFS='|' read -r name mode owner want said <<< "$row"
  d=$(loop_dir "$name" "$mode" "$owner")
  plant_loop "$name" "$d"
  (cd "$d" && exec env TARNWICK=/bin/false TWCONFIG="$TWCONFIG" \
     TARNWICK_NODE_LOOP=./tarnwick-loop.sh timeout 20 sh "$LOOP" < /dev/null > loop.out 2>&1)
  code=$?
  out=$(cat -v "$d/loop.out")
  [ "$code" = "$want" ] && pass "loop, $name: exit $want" || fail "loop, $name: exit $code, want $want: $out"
  if [ -n "$said" ]; then
    [ ! -e "$d/ran-as" ] && pass "loop, $name: the planted file did not run" ||
      fail "loop, $name: the planted file ran, as uid $(cat "$d/ran-as")"
    grep -qF -- "$said" "$d/loop.out" && grep -qF "stopping (code 251)" "$d/loop.out" &&
      pass "loop, $name: says why" || fail "loop, $name: does not say '$said': $out"
  else
    [ "$(cat "$d/ran-as" 2> /dev/null)" = 0 ] && pass "loop, $name: root's own file is read" ||
      fail "loop, $name: root's own file was not read: $out"
  fi
done
# ---------------------------------------------------------------------------------------------

[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
