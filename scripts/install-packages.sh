#!/bin/sh
# Installs the Debian packages Tarnwick builds and tests with (through sudo when not root).
# Does nothing when they are all there already.
#
# Some of them are servers the tests start themselves, each on a port or socket of its own:
# none may start serving as a system service. Debian's ser2net enables ser2net.service at
# install, whose shipped configuration offers the machine's serial ports on localhost to
# every local user; ifcico adds entries to inetd. So nothing is started during the install
# (a policy-rc.d for its duration, unless the machine has a policy of its own), and after it
# ser2net.service and ifcico's inetd entries are left disabled.
set -eu
packages="cmake g++ make pkg-config libssh-dev openssh-client libgtest-dev libncurses-dev libfinal-dev libfinal-examples libgpm-dev
libasound2-dev tmux clang libclang-rt-14-dev
ser2net python3-serial socat picocom tio lrzsz telnet dosbox ifcico minicom
dpkg-dev fakeroot lintian man-db groff-base systemd"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ] && [ ! -L "$policy" ]; then
  # 101: no service may be started or stopped while this policy stands.
  printf '#!/bin/sh\n# Put here by Tarnwick'"'"'s install-packages.sh for the install only.\nexit 101\n' |
    $sudo sh -c "umask 022; cat > $policy.tarnwick && chmod 755 $policy.tarnwick &&
      mv -n $policy.tarnwick $policy; rm -f $policy.tarnwick"
  own_policy=yes
fi
remove_policy() {
  [ -n "$own_policy" ] && grep -q "Put here by Tarnwick" "$policy" 2>/dev/null && $sudo rm -f "$policy"
  own_policy=""
}
trap remove_policy EXIT
trap 'exit 1' INT TERM HUP

$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing

# The tests start these peers themselves; as services they would serve every local user.
if [ -e /lib/systemd/system/ser2net.service ] || [ -e /usr/lib/systemd/system/ser2net.service ] ||
  [ -e /etc/init.d/ser2net ]; then
  $sudo systemctl disable ser2net.service > /dev/null 2>&1 || true
  $sudo systemctl stop ser2net.service > /dev/null 2>&1 || true
  if [ -e /etc/init.d/ser2net ] && command -v update-rc.d > /dev/null; then
    $sudo update-rc.d ser2net disable > /dev/null 2>&1 || true
  fi
fi
if command -v update-inetd > /dev/null; then
  $sudo update-inetd --disable fido,tfido || true
fi
remove_policy
