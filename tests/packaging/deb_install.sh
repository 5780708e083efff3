#!/bin/sh
# Builds the Debian package from a configured and built tree, unpacks it into a
# temporary root and runs the binary from there.
#   deb_install.sh <build dir> <version>
set -e
build="$1"
version="$2"
work=$(mktemp -d /tmp/dosfm-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/*.deb)

fail() {
  echo "$1"
  exit 1
}

# Library dependencies are generated, not written by hand (the C++ runtime is
# linked into the program, so it is not one of them).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libncursesw6 libtinfo6; do
  echo "$depends" | grep -q "$lib" || fail "no dependency on $lib"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

# Everything lands under /usr, nothing elsewhere.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' && fail "files outside /usr"

dpkg-deb -x "$deb" "$work/root"
[ -r "$work/root/usr/share/man/man1/dosfm.1" ] || fail "no manual page in the package"
answer=$("$work/root/usr/bin/dosfm" --version </dev/null)
[ "$answer" = "dosfm $version" ] || fail "dosfm --version from the package said: $answer"
echo "$answer"
