#!/bin/sh
# Runs clang-tidy (the checks named in .clang-tidy) and cppcheck over src/ and
# fails on any finding. clang-tidy reads the compile database of the given
# build directory (configured, not necessarily built), one file per job.
#
#   scripts/static-checks.sh build-test
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
jobs="${DOSFM_JOBS:-$(nproc)}"
log="$build/static-checks.log"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "static checks: $build has no compile_commands.json" >&2
  exit 1
fi

# clang 14 cannot build libstdc++ 12's std::source_location; the fuzz build's
# stand-in gives it one from the builtins clang 14 has.
compat="$root/tests/fuzz/support/source_location_compat.h"
if ! run-clang-tidy-14 -p "$build" -j "$jobs" -quiet \
    -extra-arg-before=-include -extra-arg-before="$compat" \
    "^$root/src/" >"$log" 2>&1; then
  sed -e 's/\x1b\[[0-9;]*m//g' -e '/^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$/d' \
      -e '/^clang-tidy-14 /d' -e '/^Suppressed [0-9]* warnings/d' -e '/^Use -header-filter/d' "$log" >&2
  echo "static checks: clang-tidy found the faults above" >&2
  exit 1
fi

# useStlAlgorithm is left out: the program is written as plain loops over
# plain records on purpose. System headers are not searched (cppcheck's own
# library knowledge stands in for them).
if ! cppcheck --std=c++20 -I "$root/src" -j "$jobs" --quiet --error-exitcode=1 \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppress=useStlAlgorithm "$root/src" >"$log" 2>&1; then
  cat "$log" >&2
  echo "static checks: cppcheck found the faults above" >&2
  exit 1
fi
echo "static checks: clang-tidy and cppcheck found nothing in src/"
