#!/usr/bin/env bash
# Completes brel-inspect command lines with its bash completion, as bash
# would on TAB, and compares the candidates with those expected.
#   completion_test.sh COMPLETION_FILE BREL_INSPECT
set -uo pipefail
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
PATH="$(cd "$(dirname "$2")" && pwd):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch session.log session-lf.log history.dat "name with blanks.log" && mkdir logs
mkdir globs && touch globs/'[ab]' globs/a globs/b globs/'x*y' globs/xay globs/'?'
# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p brel-inspect) == *"-F _brel_inspect brel-inspect" ]] ||
  { echo "the completion is not registered for brel-inspect" && exit 1; }

# The candidates for the last word of a command line, one per line, sorted.
candidates() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _brel_inspect
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

failed=0
# Each case: the words of the command line (the last one is completed), a
# bar, then the candidates expected, blank-separated; "..." after them: those
# among others (a subcommand's options, which grow).
while IFS='|' read -r words expected; do
  read -ra line <<<"$words"
  [[ $words == *' ' ]] && line+=("")
  actual=$(candidates "${line[@]}" | tr '\n' ' ')
  if [[ $expected == *' ...' ]]; then
    for word in ${expected% ...}; do
      [[ " $actual" == *" $word "* ]] || { echo "'$words': no $word in [${actual% }]" && failed=1; }
    done
    continue
  fi
  expected=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort | tr '\n' ' ')
  if [ "$actual" != "$expected" ]; then
    echo "'$words': expected [${expected% }], got [${actual% }]"
    failed=1
  fi
done <<'CASES'
brel-inspect m|match
brel-inspect --|--help --version
brel-inspect match --as |brellin brel-2
brel-inspect spans --as b|brellin brel-2
brel-inspect match --format |text tsv json
brel-inspect diff --format t|text tsv
brel-inspect history --format = j|json
brel-inspect match --today |
brel-inspect match --|--help --format --as --today ...
brel-inspect spans --l|--lines
brel-inspect match session|session.log session-lf.log
brel-inspect match --as brel-2 session.log h|history.dat
brel-inspect diff l|logs
CASES

# A file name with blanks is one candidate.
[ "$(candidates brel-inspect history name)" = "name with blanks.log" ] ||
  { echo "a name with blanks was not completed whole" && failed=1; }
# Names are offered as they are, once each: glob characters in them, or in
# what is typed, are no pattern.
while IFS='|' read -r typed expected; do
  actual=$(cd globs && candidates brel-inspect history "$typed" | paste -sd' ')
  [ "$actual" = "$expected" ] || { echo "'$typed': expected [$expected], got [$actual]" && failed=1; }
done <<'CASES'
[|[ab]
*|
x|x*y xay
?|?
CASES
# Every subcommand that --help lists completes from its first letters.
for subcommand in $(brel-inspect --help | awk '/^[^ ].*:$/ { s = $0; next }
    s == "Subcommands:" && /^  [^ ]/ { print $1 }'); do
  candidates brel-inspect "${subcommand:0:2}" | grep -qx "$subcommand" ||
    { echo "'${subcommand:0:2}' does not complete to $subcommand" && failed=1; }
done
[ "$failed" -eq 0 ] && echo "brel-inspect's completion offers what it should"
exit "$failed"
