#!/bin/sh
# The Debian package as a user gets it: cpack builds it from the build folder, and then its
# control fields, its file list, every program in it (run from a dpkg-deb -x root: --help and
# --version, with no terminal, port or file touched), its manual pages (rendered by man with
# groff's warnings on), the systemd unit (systemd-analyze verify, with the package's pages
# for its Documentation= lines), the maintainer scripts (run against stand-ins for adduser,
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
share/tarnwick/tarnwick-loop.sh lib/systemd/system/tarnwick@.service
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
stray=$(grep -Ev '^usr/(bin/[^/]+|share/man/man1/[^/]+\.1\.gz|share/doc/tarnwick/.+|share/tarnwick/.+|lib/tarnwick/[^/]+|lib/systemd/system/tarnwick@\.service)$' "$work/list")
[ -z "$stray" ] || fail "files outside bin, man1, the package's doc and share and its unit: $stray"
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

# The systemd unit, as installed, with the package's pages behind its Documentation= lines.
unit="$root/usr/lib/systemd/system/tarnwick@.service"
if ! systemd-analyze --version > /dev/null 2>&1; then
  echo "skip systemd-analyze verify: systemd-analyze does not run here"
else
  (cd "$(dirname "$unit")" && MANPATH="$root/usr/share/man" timeout 30 \
     systemd-analyze verify ./tarnwick@.service) > "$work/verify" 2>&1
  rc=$?
  if [ "$rc" != 0 ] || [ -s "$work/verify" ]; then
    fail "systemd-analyze verify tarnwick@.service (exit $rc): $(cat "$work/verify")"
  else ok "systemd-analyze verify tarnwick@.service"; fi
fi

# The unit's promises: no start limit that could give up on a node, a fixed restart delay,
# the shared loop script unless the node has its own copy, and no binding to the device.
for want in '^StartLimitIntervalSec=0$' '^Restart=on-failure$' '^RestartSec=[0-9]+$' \
            '^User=tarnwick$' '^StateDirectory=tarnwick/%i$' '/usr/share/tarnwick/tarnwick-loop\.sh' \
            '\./tarnwick-loop\.sh'; do
  grep -Eq "$want" "$unit" && ok "the unit has /$want/" || fail "the unit lacks /$want/"
done
grep -Eq '^(BindsTo|Requires)=' "$unit" && fail "the unit binds itself to something" ||
  ok "the unit binds itself to no device"

# The maintainer scripts against stand-ins that log their calls; DPKG_ROOT puts the state
# directory and systemd's run directory in the test's own root.
dpkg-deb -e "$deb" "$work/control"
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
want="deb-systemd-invoke stop tarnwick@*.service"
maint prerm remove
want="systemctl --system daemon-reload"
maint postrm remove
[ -f "$nodes/node2/TARNWICK.STA" ] && ok "remove keeps the nodes" || fail "remove lost the nodes"
want="systemctl --system daemon-reload
deb-systemd-helper purge tarnwick@.service"
maint postrm purge
[ ! -e "$nodes" ] && ok "purge removes /var/lib/tarnwick" || fail "purge left /var/lib/tarnwick"

# lintian: no error. Its full output is shown, warnings and notes included.
timeout 180 lintian --fail-on error,warning --display-info "$deb" > "$work/lintian" 2>&1
rc=$?
sed -e '/running with root privileges/d' -e 's/^/     lintian: /' "$work/lintian"
if [ "$rc" != 0 ]; then fail "lintian (exit $rc)"; else ok "lintian reports no error"; fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the package passed every check"
