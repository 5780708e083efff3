#!/bin/sh
# Builds the Debian package from a configured and built tree, unpacks it into a
# temporary root and runs the binary from there, and has lintian check it: no
# error and no warning that the package's override file does not give a
# reason for.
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
for lib in libc6 libtinfo6; do
  echo "$depends" | grep -q "$lib" || fail "no dependency on $lib"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

# Everything lands under /usr, nothing elsewhere.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' && fail "files outside /usr"

dpkg-deb -x "$deb" "$work/root"
doc="$work/root/usr/share/doc/dosfm"
gzip -t "$work/root/usr/share/man/man1/dosfm.1.gz" || fail "no gzipped manual page in the package"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$doc/copyright" ||
  fail "no machine-readable copyright file"
grep -q "^License: Expat" "$doc/copyright" || fail "the copyright file names no MIT (Expat) licence"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^dosfm ($version) " || fail "no changelog of version $version"
answer=$("$work/root/usr/bin/dosfm" --version </dev/null)
[ "$answer" = "dosfm $version" ] || fail "dosfm --version from the package said: $answer"
echo "$answer"

# lintian's word on the package: an error or a warning fails (an overridden
# tag is not one); its notes are only shown.
if [ "$(id -u)" -eq 0 ]; then asroot="--allow-root"; else asroot=""; fi
lintian $asroot --info --fail-on error,warning "$deb" || fail "lintian: the package has errors or warnings"
echo "lintian: no errors, no warnings"
