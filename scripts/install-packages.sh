#!/bin/sh
# Installs the Debian packages Tarnwick builds and tests with (through sudo when not root).
# Does nothing when they are all there already.
set -eu
packages="cmake g++ make pkg-config libgtest-dev libncurses-dev libfinal-dev libfinal-examples libgpm-dev
libasound2-dev tmux clang libclang-rt-14-dev
ser2net python3-serial socat picocom tio lrzsz telnet
dpkg-dev fakeroot lintian man-db groff-base systemd"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
