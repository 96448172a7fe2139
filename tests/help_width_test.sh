#!/usr/bin/env bash
# Runs "brel-inspect --help" and the --help of every subcommand it lists, and
# checks that each line fits 80 columns (counted in bytes by mawk, in
# characters by gawk).
#   help_width_test.sh BREL_INSPECT
set -uo pipefail
export LC_ALL=C.UTF-8
program=$1
help=$("$program" --help) || { echo "brel-inspect --help failed" && exit 1; }
subcommands=$(awk '/^[^ ].*:$/ { section = $0; next }
  section == "Subcommands:" && /^  [^ ]/ { print $1 }' <<<"$help")
[ -n "$subcommands" ] || { echo "brel-inspect --help lists no subcommand:"$'\n'"$help" && exit 1; }
failed=0
for subcommand in "" $subcommands; do
  text=$("$program" $subcommand --help) || { echo "brel-inspect $subcommand --help failed"; failed=1; }
  wide=$(awk 'length > 80 { print "  " length ": " $0 }' <<<"$text")
  if [ -n "$wide" ]; then
    echo "brel-inspect ${subcommand:+$subcommand }--help has lines wider than 80 columns:"
    echo "$wide"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "--help of brel-inspect and of" $subcommands "fits 80 columns"
exit "$failed"
