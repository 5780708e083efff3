#!/bin/sh
# Installs the Debian packages that building and testing dosfm need, when any is missing.
set -e
packages="cmake g++ make pkg-config libncurses-dev libgtest-dev libvterm-dev groff-base man-db dpkg-dev clang-14 libclang-rt-14-dev locales clang-tidy-14 cppcheck dosfstools mtools"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
