#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running Prelario Torvi need.
#
#   tools/install-deps.sh            what the program needs to build and run
#   tools/install-deps.sh --tests    also what the tests, benchmarks and sanitizer builds need
#
# Safe to run again: packages already installed are left alone, and when nothing is missing
# apt is not called at all. Runs apt-get as root, or through sudo when not root.
set -euo pipefail

usage() {
    echo "usage: $0 [--tests]" >&2
    exit 2
}

with_tests=0
for arg in "$@"; do
    case $arg in
    --tests) with_tests=1 ;;
    -h | --help) usage ;;
    *) usage ;;
    esac
done

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools
    libcups2-dev libgl-dev libexpat1-dev libfontconfig-dev
    fonts-liberation fonts-dejavu-core
)
if ((with_tests)); then
    packages+=(
        # A private CUPS scheduler with a PDF queue, and tools to read its output.
        cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
        # A real X server for end-to-end runs, and tools to drive and inspect windows.
        xvfb xauth xdotool x11-utils openbox
        # The outside benchmark: a session bus of its own, and XTEST through xcb.
        dbus-daemon libxcb1-dev libxcb-xtest0-dev
        libbenchmark-dev
        # Sanitizer and fuzzer builds.
        clang libclang-rt-14-dev valgrind
        imagemagick
    )
fi

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [[ $status == installed ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
    echo "install-deps: all ${#packages[@]} packages already installed"
    exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Wait for another apt or dpkg run (a fresh machine may be upgrading itself) instead of failing.
apt_opts=(-o DPkg::Lock::Timeout=600)

echo "install-deps: installing ${missing[*]}"
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_opts[@]}" update; then
    echo "install-deps: warning: apt-get update failed; trying to install from the current lists" >&2
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${apt_opts[@]}" install -y "${missing[@]}"
