#!/bin/sh
# Fails when groff has anything to say about the manual page: with -ww every
# warning (a bad macro, a line it cannot break or adjust) is printed.
set -e
page="$1"
[ -r "$page" ] || { echo "no manual page at $page"; exit 1; }
warnings=$(LC_ALL=C.UTF-8 groff -ww -man -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
# The page as man shows it on an 80-column terminal, warnings included.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
