#!/bin/sh
# Sets up, builds and starts the switch in a fresh directory that holds a default
# TARNWICK.CFG (demo/ under the tree).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-packages.sh"
"$top/scripts/build.sh" "$top/build"
demo="$top/demo"
mkdir -p "$demo"
cd "$demo"
[ -f TARNWICK.CFG ] || "$top/build/tools/twconfig" --default TARNWICK.CFG
exec "$top/build/switch/tarnwick"
