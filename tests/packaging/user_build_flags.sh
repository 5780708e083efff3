#!/bin/sh
# A user's build shows warnings but never fails on one: -Werror comes only with
# DOSFM_WERROR, which the test command turns on.
#   user_build_flags.sh <source dir>
set -e
source="$1"
work=$(mktemp -d /tmp/dosfm-flags-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Configures a tree with the given options and prints how many of its compile
# commands carry each flag: "<commands> <with -Wall> <with -Werror>".
count() {
  dir="$work/$1"
  shift
  cmake -S "$source" -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$work/cmake.log" 2>&1 || {
    cat "$work/cmake.log" >&2
    exit 1
  }
  commands=$(grep -c '"command"' "$dir/compile_commands.json")
  wall=$(grep '"command"' "$dir/compile_commands.json" | grep -c -- '-Wall' || true)
  werror=$(grep '"command"' "$dir/compile_commands.json" | grep -c -- '-Werror' || true)
  echo "$commands $wall $werror"
}

check() {
  name="$1"
  want="$2"
  shift 2
  got=$(count "$name" "$@")
  set -- $got
  case "$want" in
    quiet) expected="$1 $1 0" ;;
    strict) expected="$1 $1 $1" ;;
  esac
  [ "$1" -gt 0 ] && [ "$got" = "$expected" ] || {
    echo "$name: $got compile commands / with -Wall / with -Werror; expected $expected"
    exit 1
  }
  echo "$name: $got"
}

check plain quiet
check release quiet -DCMAKE_BUILD_TYPE=Release -DDOSFM_TESTS=ON
check bench quiet -DDOSFM_BENCH=ON -DDOSFM_TESTS=OFF
check werror strict -DCMAKE_BUILD_TYPE=Release -DDOSFM_TESTS=ON -DDOSFM_WERROR=ON
