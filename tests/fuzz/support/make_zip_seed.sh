#!/bin/sh
# Makes the ZIP fuzz target's seeds in the directory given, by Info-ZIP's
# zip: a small tree (two files, a directory, an empty one) deflated, the same
# stored with ZIP64 records, and without directory entries. Made at build
# time so that the seeds are what zip writes, not bytes kept by hand.
set -e
out="$1"
tree="$out.tree"
rm -rf "$tree"
mkdir -p "$out" "$tree/SUB" "$tree/EMPTY"
printf 'hello, archive\n' > "$tree/README.TXT"
head -c 3000 /dev/zero | tr '\0' x > "$tree/SUB/DATA.BIN"
printf 'deep\n' > "$tree/SUB/NOTE"
touch -d 2024-01-02T03:04:05 "$tree" "$tree/SUB" "$tree/EMPTY" "$tree/README.TXT" "$tree/SUB/DATA.BIN" "$tree/SUB/NOTE"
rm -f "$out/small-tree.zip" "$out/stored-zip64.zip" "$out/no-directories.zip"
(cd "$tree" && LC_ALL=C TZ=UTC zip -q -X -r "$out/small-tree.zip" .)
(cd "$tree" && LC_ALL=C TZ=UTC zip -q -X -0 -fz -r "$out/stored-zip64.zip" .)
(cd "$tree" && LC_ALL=C TZ=UTC zip -q -X -D -r "$out/no-directories.zip" .)
rm -rf "$tree"
