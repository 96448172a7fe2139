#!/usr/bin/env bash
# Renders each manual page given. groff must give no warning; man -l at 80
# columns must give no message, every section a page needs, no line wider
# than 80 columns and no line that ends in a hyphen (a word or a phrase such
# as "DD-MM HH:MM:SS" broken at the line end).
set -uo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80
# groff and man render the pages the same on any date. man runs its filters
# in man-db's sandbox, which refuses the semaphore of a libfaketime preloaded
# into the whole suite (a suite run on another date), so they run unfaked.
unset LD_PRELOAD FAKETIME FAKETIME_SHARED
sections=(NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS FILES EXAMPLES CAVEATS "SEE ALSO")
failed=0
fail() {
  echo "$name: $*"
  failed=1
}
for page in "$@"; do
  name=$(basename "$page")
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  messages=$(mktemp)
  text=$(man -l "$page" 2>"$messages") || fail "man -l failed"
  [ -s "$messages" ] && fail "man -l says: $(cat "$messages")"
  rm -f "$messages"
  for section in "${sections[@]}"; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
  done
  wide=$(awk 'length > 80 { print NR ": " $0 }' <<<"$text")
  [ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"
  broken=$(grep -nE -- '(-|‐|−)$' <<<"$text")
  [ -z "$broken" ] || fail "lines broken at a hyphen:"$'\n'"$broken"
done
[ "$failed" -eq 0 ] && echo "$# manual pages render cleanly"
exit "$failed"
