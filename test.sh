#!/bin/sh
# Builds dosfm with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -e
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-test -DDOSFM_SANITIZE=ON -DDOSFM_TESTS=ON -DDOSFM_WERROR=ON >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j"$(nproc)"
