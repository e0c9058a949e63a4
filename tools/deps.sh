#!/bin/sh
# tools/deps.sh TARGET...: makes sure the Debian packages those targets need
# are installed: installs the missing ones when run as root, otherwise names
# the command to run. The door itself needs only the "door" list.
set -eu
door="g++ cmake ninja-build pkg-config libncurses-dev libtelnet-dev"
test="clang clang-format libgtest-dev libgmock-dev libvterm-dev telnet man-db libclang-rt-14-dev chromium dpkg-dev"
bench="libbenchmark-dev"
fuzz="clang libclang-rt-14-dev"
format="clang-format"
deb="dpkg-dev"

wanted=""
for target in "${@:-door}"; do
    case "$target" in
    door) wanted="$wanted $door" ;;
    test) wanted="$wanted $test" ;;
    bench) wanted="$wanted $bench" ;;
    fuzz) wanted="$wanted $fuzz" ;;
    format) wanted="$wanted $format" ;;
    deb) wanted="$wanted $deb" ;;
    *) echo "tools/deps.sh: unknown target $target (door, test, bench, fuzz, format, deb)" >&2; exit 2 ;;
    esac
done
missing=""
for p in $wanted; do
    case " $missing " in *" $p "*) continue ;; esac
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
