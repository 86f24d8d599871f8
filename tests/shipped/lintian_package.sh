#!/bin/sh
# lintian_package.sh CPACK BUILD_DIR LINTIAN: makes the Debian package of
# the build in a folder of its own (nothing else in the build folder is
# touched) and runs lintian on it at Debian's default level; fails on any
# error.
cpack=$1 build=$2 lintian=$3
out=$(mktemp -d) || exit 2
trap 'rm -rf "$out"' EXIT
"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 2; }
for deb in "$out"/*.deb; do [ -f "$deb" ] || { echo 'cpack made no .deb'; exit 2; }; done
"$lintian" --fail-on error "$deb"
