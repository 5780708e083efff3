#!/bin/sh
# Makes the ISO fuzz target's seed in the directory given: a small level 2
# image of two files and a directory. It is made at build time because the
# smallest image xorriso writes is about 120 KiB, mostly zeros.
set -e
out="$1"
tree="$out.tree"
rm -rf "$tree"
mkdir -p "$out" "$tree/SUB"
printf 'hello, disc\n' > "$tree/README.TXT"
head -c 3000 /dev/zero | tr '\0' x > "$tree/SUB/DATA.BIN"
printf 'deep\n' > "$tree/SUB/NOTE"
touch -d 2024-01-02T03:04:05 "$tree" "$tree/SUB" "$tree/README.TXT" "$tree/SUB/DATA.BIN" "$tree/SUB/NOTE"
rm -f "$out/small-tree.iso"
xorriso -outdev "$out/small-tree.iso" -rockridge off -joliet off -padding 0 \
  -compliance iso_9660_level=2 -volid SEED -map "$tree" / >/dev/null 2>&1
rm -rf "$tree"
