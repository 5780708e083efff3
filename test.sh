#!/bin/sh
# Builds dosfm with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, then runs each fuzz target for a bounded time in a clang build.
set -e
cd "$(dirname "$0")"
scripts/deps.sh
jobs="$(nproc)"

cmake -S . -B build-test -DDOSFM_SANITIZE=ON -DDOSFM_TESTS=ON -DDOSFM_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")
scripts/static-checks.sh build-test

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DDOSFM_FUZZ=ON -DDOSFM_TESTS=OFF -DDOSFM_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -j"$jobs")
