#!/bin/sh
# Builds dosfm and starts it in this terminal.
set -e
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -DDOSFM_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target dosfm
exec build/dosfm
