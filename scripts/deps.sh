#!/usr/bin/env bash
# Installs the Debian packages VEXA needs to build, run and test, when any is
# missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config      # the build
  clang-format                          # the layout check of every C++ file
  libsdl2-dev                           # the window, keyboard and mouse
  libx11-dev                            # the idle window's wait on its X connection
  libpng-dev                            # headless PNG snapshots
  xfonts-terminus-dos pcf2bdf           # the code page 437 system font, converted at build time
  googletest libgtest-dev libgmock-dev  # unit tests
  xvfb xdotool                          # smoke tests of the real window
  mandoc groff-base man-db              # the man page's lint and rendering tests
  desktop-file-utils                    # the desktop entry's validation test
  socat                                 # devices pulled out and plugged in again (reconnect tests), the bench example
  python3                               # the README's line log reader, run by the tests
  lintian                               # the Debian package's check against Debian's policy
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(picocom tio valgrind)  # the terminals the benchmarks compare with; instruction counts
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
