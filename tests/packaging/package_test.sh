#!/bin/sh
# The Debian package as a user gets it: cpack builds it from the build folder, and then its
# control fields, its file list, every program in it (run from a dpkg-deb -x root: --help and
# --version, with no terminal, port or file touched), its manual pages (rendered by man with
# groff's warnings on), the systemd units (systemd-analyze verify, with the package's pages
# for their Documentation= lines), the modem's sockets as the unit's user and as root get
# them (group and mode), the maintainer scripts (run against stand-ins for adduser,
# systemctl, deb-systemd-helper and deb-systemd-invoke: install, an upgrade with one node
# waiting and one in a call, remove, purge) and lintian's verdict.
#
#   package_test.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# The programs the package must hold; each also needs its page in man1.
programs="tarnwick twsetup twmodem twconfig twstatus twline saverview"
# The other files it must hold, below usr/.
files="share/doc/tarnwick/copyright share/doc/tarnwick/changelog.gz
share/tarnwick/tarnwick-loop.sh lib/systemd/system/tarnwick@.service lib/systemd/system/twmodem.service
share/doc/tarnwick/examples/tarnwick-loop.conf share/doc/tarnwick/README.md lib/tarnwick/twdemobbs
share/doc/tarnwick/examples/60-tarnwick-modem.rules share/doc/tarnwick/examples/demo-bbs/main.cpp"

if ! (cd "$build" && timeout 120 cpack -G DEB -B "$work/out") > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL cpack -G DEB"
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
ok "cpack made $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {  # NAME PATTERN (grep -E, whole value)
  if field "$1" | head -n 1 | grep -Eqx "$2"; then ok "$1: $(field "$1" | head -n 1)"
  else fail "$1 is '$(field "$1" | head -n 1)', wanted /$2/"; fi
}
expect_field Package tarnwick
expect_field Version "$(echo "$version" | sed 's/\./\\./g')"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Section comm
expect_field Priority optional
expect_field Maintainer '[^<]+ <[^@ ]+@[^> ]+>'
expect_field Description '.{10,79}'
# Depends comes from the libraries the programs link (dpkg-shlibdeps), with versions.
for lib in libc6 libstdc++6 libfinal0 libncursesw6 libssh-4 libcrypt1; do
  if field Depends | tr ',' '\n' | sed 's/^ *//' |
     awk -v want="$lib (>= " 'index($0, want) == 1 { found = 1 } END { exit !found }'; then
    ok "Depends has $lib"
  else fail "Depends lacks $lib: $(field Depends)"; fi
done

# Files: each one wanted is there, each program has its page, nothing lies elsewhere.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub("^\\./", "", $6); print $6 }' | sort > "$work/list"
for p in $programs; do files="$files bin/$p share/man/man1/$p.1.gz"; done
for f in $files; do
  grep -qx "usr/$f" "$work/list" || fail "the package lacks /usr/$f"
done
for p in $(sed -n 's|^usr/bin/||p' "$work/list"); do
  grep -qx "usr/share/man/man1/$p.1.gz" "$work/list" || fail "/usr/bin/$p has no manual page"
done
grep -qx "etc/tarnwick/twmodem.conf" "$work/list" || fail "the package lacks /etc/tarnwick/twmodem.conf"
stray=$(grep -Ev '^(usr/(bin/[^/]+|share/man/man1/[^/]+\.1\.gz|share/doc/tarnwick/.+|share/tarnwick/.+|lib/tarnwick/[^/]+|lib/systemd/system/(tarnwick@|twmodem)\.service)|etc/tarnwick/twmodem\.conf)$' "$work/list")
[ -z "$stray" ] || fail "files outside bin, man1, the package's doc and share, its units and settings: $stray"
ok "file list: $(wc -l < "$work/list") files"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# Every program: --help prints its usage and --version its name and the project's version,
# on standard output, exit 0, in an empty directory that stays empty, with no terminal
# control bytes (so no screen was opened).
esc=$(printf '\033')
for path in "$root"/usr/bin/*; do
  p=$(basename "$path")
  for opt in --help --version; do
    run="$work/run-$p$opt"
    mkdir "$run"
    (cd "$run" && timeout 10 "$path" "$opt" < /dev/null > ../stdout 2> ../stderr)
    rc=$?
    what="$p $opt"
    if [ "$rc" != 0 ]; then fail "$what: exit $rc: $(cat "$work/stderr")"
    elif [ -s "$work/stderr" ]; then fail "$what wrote to standard error: $(cat "$work/stderr")"
    elif [ -n "$(ls -A "$run")" ]; then fail "$what left files: $(ls -A "$run")"
    elif grep -q "$esc" "$work/stdout"; then fail "$what wrote terminal control bytes"
    elif [ "$opt" = --version ] && [ "$(cat "$work/stdout")" != "$p $version" ]; then
      fail "$what printed '$(cat "$work/stdout")', not '$p $version'"
    elif [ "$opt" = --help ] && ! head -n 1 "$work/stdout" | grep -iq "^usage: $p"; then
      fail "$what does not start with 'Usage: $p': $(head -n 1 "$work/stdout")"
    else ok "$what: $(head -n 1 "$work/stdout")"; fi
  done
done

# Manual pages: rendered without a warning from man or groff, with the sections every page
# has and the project's version in its footer.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" > "$work/page" 2> "$work/warn"
  if [ -s "$work/warn" ]; then fail "man $name: $(cat "$work/warn")"; continue; fi
  missing=""
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$work/page" || missing="$missing '$section'"
  done
  if [ -n "$missing" ]; then fail "man $name lacks$missing"
  elif ! tail -n 1 "$work/page" | grep -q "Tarnwick $version"; then
    fail "man $name: footer '$(tail -n 1 "$work/page")' lacks 'Tarnwick $version'"
  elif ! lexgrog "$page" | grep -q ": \"$name - "; then
    fail "man $name: its NAME line is not what whatis reads: $(lexgrog "$page")"
  else ok "man $name: $(lexgrog "$page" | sed 's/^[^"]*"//; s/"$//')"; fi
done

# Each exit code a page lists is said once: the tag after every .TP of EXIT STATUS.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  twice=$(zcat "$page" | awk '/^\.SH/ { inside = ($0 ~ /EXIT STATUS/) } inside && tag { print; tag = 0 }
    inside && /^\.TP/ { tag = 1 }' | sort | uniq -d)
  [ -z "$twice" ] && ok "man $name: each exit status listed once" ||
    fail "man $name: EXIT STATUS lists more than once: $twice"
done

# The systemd units, as installed, with the package's pages behind their Documentation=
# lines. verify wants an ExecStart= program to be there: the modem's unit is checked as it
# would run the package's twmodem from the extracted root.
units="$root/usr/lib/systemd/system"
unit="$units/tarnwick@.service"
modem_unit="$units/twmodem.service"
if ! systemd-analyze --version > /dev/null 2>&1; then
  echo "skip systemd-analyze verify: systemd-analyze does not run here"
else
  mkdir "$work/units"
  cp "$unit" "$work/units/"
  sed "s|=/usr/bin/|=$root/usr/bin/|" "$modem_unit" > "$work/units/twmodem.service"
  for u in tarnwick@.service twmodem.service; do
    (cd "$work/units" && MANPATH="$root/usr/share/man" timeout 30 \
       systemd-analyze verify "./$u") > "$work/verify" 2>&1
    rc=$?
    if [ "$rc" != 0 ] || [ -s "$work/verify" ]; then
      fail "systemd-analyze verify $u (exit $rc): $(cat "$work/verify")"
    else ok "systemd-analyze verify $u"; fi
  done
fi

# The units' promises. A node: no start limit that could give up on it, a fixed restart
# delay, the shared loop script, which checks the node's own copy before it runs that one
# instead, no binding to the device, readiness and a watchdog from the switch (a child of
# the loop), after the modem.
for want in '^StartLimitIntervalSec=0$' '^Restart=on-failure$' '^RestartSec=[0-9]+$' \
            '^User=tarnwick$' '^StateDirectory=tarnwick/%i$' \
            '^ExecStart=/bin/sh /usr/share/tarnwick/tarnwick-loop\.sh$' \
            '^Environment=TARNWICK_NODE_LOOP=\./tarnwick-loop\.sh$' \
            '^Type=notify$' '^NotifyAccess=all$' '^WatchdogSec=[0-9]+$' \
            '^After=twmodem\.service$'; do
  grep -Eq "$want" "$unit" && ok "the unit has /$want/" || fail "the unit lacks /$want/"
done
grep -Eq '^(BindsTo|Requires)=' "$unit" && fail "the unit binds itself to something" ||
  ok "the unit binds itself to no device"
# The modem: the package's user, its settings from the conffile, ready and watched itself.
for want in '^User=tarnwick$' '^Type=notify$' '^WatchdogSec=[0-9]+$' \
            '^EnvironmentFile=/etc/tarnwick/twmodem\.conf$' '^ExecStart=/usr/bin/twmodem ' \
            '^StartLimitIntervalSec=0$' '^Restart=on-failure$'; do
  grep -Eq "$want" "$modem_unit" && ok "the modem's unit has /$want/" ||
    fail "the modem's unit lacks /$want/"
done
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/tarnwick/twmodem.conf "$work/control/conffiles" &&
  ok "/etc/tarnwick/twmodem.conf is a conffile" || fail "the modem's settings are no conffile"
# Every setting the unit's command line names is in the settings file, and none is empty.
for var in $(sed -n 's/^ExecStart=//p' "$modem_unit" | grep -o '\$[A-Z_]*' | tr -d '$'); do
  grep -Eq "^$var=.+" "$root/etc/tarnwick/twmodem.conf" && ok "twmodem.conf sets $var" ||
    fail "twmodem.conf does not set $var"
done

# The lines' sockets as the nodes' user finds them: the node's directory belongs to the
# user and its group (a stand-in pair of ids, so no user is made on this machine); twmodem
# run as that user or as root makes COM1 with that group and 0660, which the user may
# connect to and another user may not. Root is needed to be the other users.
sockets_case() {  # NAME SETPRIV_ARGS...: the modem run as that, the socket checked
  name=$1; shift
  node="$work/nodes/$(echo "$name" | tr -cd 'a-z')"
  mkdir -p "$node"
  chown "$node_ids" "$node"
  setpriv "$@" "$root/usr/bin/twmodem" -l "$node/COM1" -t 0 < /dev/null 2> "$work/modem.log" &
  modem=$!
  n=50; while [ $n -gt 0 ] && [ ! -S "$node/COM1" ]; do sleep 0.1; n=$((n - 1)); done
  got=$(stat -c '%A %g' "$node/COM1" 2>/dev/null)
  as_user=$(setpriv --reuid=64123 --regid=64123 --clear-groups \
    socat -u OPEN:/dev/null "UNIX-CONNECT:$node/COM1" 2>&1 && echo connects)
  as_other=$(setpriv --reuid=64124 --regid=64124 --clear-groups \
    socat -u OPEN:/dev/null "UNIX-CONNECT:$node/COM1" 2>&1 && echo connects)
  kill "$modem"; wait "$modem" 2>/dev/null
  if [ "$got" = "srw-rw---- 64123" ] && [ "$as_user" = connects ] && [ "$as_other" != connects ] &&
     [ -z "$(ls -A "$node" | grep -v '^COM1$')" ]; then
    ok "twmodem as $name: COM1 is $got, the nodes' user connects, another user does not"
  else
    fail "twmodem as $name: COM1 is '$got'; the user: $as_user; another: $as_other; left: $(ls -A "$node"); log: $(cat "$work/modem.log")"
  fi
}
if [ "$(id -u)" != 0 ] || ! command -v setpriv > /dev/null || ! command -v socat > /dev/null; then
  echo "skip the modem's sockets: they need root, setpriv and socat"
else
  node_ids=64123:64123
  mkdir -p "$work/nodes"
  chmod 755 "$work" "$work/nodes"
  sockets_case "the nodes' user" --reuid=64123 --regid=64123 --clear-groups
  sockets_case root --reuid=0
fi

# The maintainer scripts against stand-ins that log their calls; DPKG_ROOT puts the state
# directory and systemd's run directory in the test's own root.
stubs="$work/stubs"
mkdir "$stubs"
for tool in adduser systemctl deb-systemd-helper deb-systemd-invoke; do
  printf '#!/bin/sh\necho "%s $*" >> "$CALLS"\n' "$tool" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
sysroot="$work/sysroot"
mkdir -p "$sysroot/run/systemd/system"
maint() {  # SCRIPT ARG...: runs it, then compares the calls it made with $want
  script=$1; shift
  : > "$work/calls"
  env PATH="$stubs:$PATH" CALLS="$work/calls" DPKG_ROOT="$sysroot" \
    sh "$work/control/$script" "$@" > "$work/maint.out" 2>&1
  rc=$?
  got=$(cat "$work/calls")
  if [ "$rc" = 0 ] && [ "$got" = "$want" ]; then ok "$script $*: $(echo $got)"
  else fail "$script $* (exit $rc): called '$got', wanted '$want'; said: $(cat "$work/maint.out")"; fi
}
want="adduser --system --quiet --group --home /var/lib/tarnwick --no-create-home --gecos Tarnwick call switch tarnwick
adduser --quiet tarnwick dialout
systemctl --system daemon-reload"
maint postinst configure
[ -d "$sysroot/var/lib/tarnwick" ] && ok "install made /var/lib/tarnwick" || fail "install made no /var/lib/tarnwick"
nodes="$sysroot/var/lib/tarnwick"
mkdir "$nodes/node1" "$nodes/node2"
printf 'state=waiting\npid=4711\n' > "$nodes/node1/TARNWICK.STA"
printf 'state=in-call\ndetail=connect 57600 bps\n' > "$nodes/node2/TARNWICK.STA"
want=""
maint prerm upgrade 1.6.0
want="adduser --system --quiet --group --home /var/lib/tarnwick --no-create-home --gecos Tarnwick call switch tarnwick
adduser --quiet tarnwick dialout
systemctl --system daemon-reload
deb-systemd-invoke try-restart tarnwick@node1.service"
maint postinst configure 1.5.0
grep -q "node node2 is in-call" "$work/maint.out" && ok "the upgrade says node2 is left in its call" ||
  fail "the upgrade did not say why node2 was left: $(cat "$work/maint.out")"
want="deb-systemd-invoke stop tarnwick@*.service
deb-systemd-invoke stop twmodem.service"
maint prerm remove
want="systemctl --system daemon-reload"
maint postrm remove
[ -f "$nodes/node2/TARNWICK.STA" ] && ok "remove keeps the nodes" || fail "remove lost the nodes"
want="systemctl --system daemon-reload
deb-systemd-helper purge tarnwick@.service twmodem.service"
maint postrm purge
[ ! -e "$nodes" ] && ok "purge removes /var/lib/tarnwick" || fail "purge left /var/lib/tarnwick"

# lintian: no error. Its full output is shown, warnings and notes included.
timeout 180 lintian --fail-on error,warning --display-info "$deb" > "$work/lintian" 2>&1
rc=$?
sed -e '/running with root privileges/d' -e 's/^/     lintian: /' "$work/lintian"
if [ "$rc" != 0 ]; then fail "lintian (exit $rc)"; else ok "lintian reports no error"; fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the package passed every check"
