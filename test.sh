#!/bin/sh
# Builds dosfm and runs every test in each build below: with AddressSanitizer
# and UndefinedBehaviorSanitizer (followed by the static checks), as the
# optimised Release build that users get (so the end-to-end tests run that
# binary too), and the fuzz targets, each for a bounded time, in a clang build.
# Warnings are errors here, never in a user's build. DOSFM_JOBS sets the
# parallel jobs (default: every CPU).
set -e
cd "$(dirname "$0")"
scripts/deps.sh --test
jobs="${DOSFM_JOBS:-$(nproc)}"

# suite <build dir> <cmake options...>: configures, builds and runs ctest there.
suite() {
  dir="$1"
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -DDOSFM_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

suite build-test -DDOSFM_SANITIZE=ON -DDOSFM_TESTS=ON
scripts/static-checks.sh build-test
suite build-release -DCMAKE_BUILD_TYPE=Release -DDOSFM_TESTS=ON -DDOSFM_BENCH=ON
suite build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DDOSFM_FUZZ=ON -DDOSFM_TESTS=OFF
