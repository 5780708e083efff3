#!/bin/sh
# Installs the Debian packages that dosfm needs, when any is missing:
#   scripts/deps.sh          what building and running it need (./run.sh)
#   scripts/deps.sh --test   those and what the tests add (./test.sh)
# With --list it only prints the packages of that choice, one a line, and
# installs nothing.
set -e

# Building and running: the compiler, CMake, pkg-config and the development
# files of the terminal library, of the ISO 9660 library, of libzip (ZIP
# archives as drives) and of libfuse3 (the DOS view served to the emulator),
# and fuse3, whose fusermount3 mounts that view for a user who is not root.
run_packages="cmake g++ make pkg-config libncurses-dev libiso9660-dev libzip-dev libfuse3-dev fuse3"
# The tests: GoogleTest, libvterm for the end-to-end tests, the manual page
# check, the Debian package and its check, the fuzzers' clang, the static
# checks, the UTF-8 locale the tests run in, dosfstools and mtools, which
# judge the disk images dosfm writes, strace, which kills a writer of an
# image at each of its writes in turn, xorriso and libcdio-utils, which make
# the CD images and read them back, and DOSBox with nasm (the DOS test
# programs are assembled at test time) and an X server and its tools for the
# emulator's window, Info-ZIP's zip and unzip with libzip's zipcmp, which
# make the ZIP archives and judge them, bindfs and fusefat, file systems
# that lack the newest calls, and e2fsprogs, whose mkfs.ext4 makes a file
# system of whole-second times for the test of another image writer.
test_packages="libgtest-dev libvterm-dev groff-base man-db dpkg-dev lintian clang-14 libclang-rt-14-dev clang-tidy-14 cppcheck locales dosfstools mtools strace xorriso libcdio-utils dosbox nasm xvfb x11-utils zip unzip zipcmp bindfs fusefat e2fsprogs"

packages="$run_packages"
list=false
for arg in "$@"; do
  case "$arg" in
    --test) packages="$run_packages $test_packages" ;;
    --list) list=true ;;
    *) echo "usage: scripts/deps.sh [--test] [--list]" >&2; exit 2 ;;
  esac
done
if $list; then
  for p in $packages; do echo "$p"; done
  exit 0
fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
