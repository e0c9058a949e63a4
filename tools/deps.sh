#!/bin/sh
# Makes sure the Debian packages the build needs are installed: installs the
# missing ones when run as root, otherwise names the command to run.
set -eu
packages="g++ clang clang-format cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev libvterm-dev libtelnet-dev telnet man-db libclang-rt-14-dev chromium"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null 2>&1 ||
        { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing; }
else
    echo "Missing packages. Run:"
    echo "    sudo apt-get install$missing"
    exit 1
fi
