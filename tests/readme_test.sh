#!/usr/bin/env bash
# Runs the transcripts of a README and compares them with what it shows.
#   readme_test.sh README PATH SAMPLES
# A transcript is a fenced block right after a line "<!-- checked -->". Its
# lines that begin with "$ " are commands; the lines after each command are
# what the command prints on standard output, byte for byte. The commands of
# a block run one after another in a scratch copy of SAMPLES, with PATH put
# before the search path and the date set to 2026-12-20, the date the samples
# were made for.
set -uo pipefail
readme=$1 samples=$3
# The directories of PATH, made absolute: the commands run elsewhere.
path=
IFS=: read -ra dirs <<<"$2"
for dir in "${dirs[@]}"; do
  path+="${path:+:}$(cd "$dir" && pwd)" || exit 1
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

preload='/usr/$LIB/faketime/libfaketime.so.1'

blocks=0
failed=0
run_block() {
  blocks=$((blocks + 1))
  local dir="$work/$blocks" expected="$work/$blocks.expected" actual="$work/$blocks.actual"
  mkdir "$dir"
  cp -R "$samples"/. "$dir"
  : >"$actual"
  while IFS= read -r line; do
    case $line in
      '$ faketime '*)
        # The faketime wrapper names a semaphore after its process id, and
        # one left behind makes a later wrapper with the same id fail: the
        # README sets a date as the line below does, with LD_PRELOAD.
        echo "transcript $blocks (README line $1): $line: give the date through LD_PRELOAD and FAKETIME"
        failed=1
        ;;
      '$ '*)
        printf '%s\n' "$line" >>"$actual"
        # The date is 2026-12-20, faked by preloading libfaketime; a command
        # may set its own FAKETIME.
        (cd "$dir" && PATH="$path:$PATH" LD_PRELOAD="$preload" FAKETIME='@2026-12-20 12:00:00' \
          bash -c "${line#\$ }" </dev/null) \
          >>"$actual" 2>>"$work/$blocks.stderr"
        ;;
    esac
  done <"$expected"
  if ! cmp -s "$expected" "$actual"; then
    echo "transcript $blocks (README line $1) differs; - README, + the programs:"
    diff -u "$expected" "$actual" | tail -n +3
    echo "its commands wrote on standard error:"
    cat "$work/$blocks.stderr"
    failed=1
  fi
}

state=text
number=0
while IFS= read -r line; do
  number=$((number + 1))
  case $state in
    text) [ "$line" = '<!-- checked -->' ] && state=marker ;;
    marker)
      case $line in
        '```'*) state=block start=$((number + 1)) && : >"$work/$((blocks + 1)).expected" ;;
        *) echo "README line $number: a checked transcript must follow its marker" && exit 1 ;;
      esac
      ;;
    block)
      if [ "$line" = '```' ]; then
        run_block "$start"
        state=text
      else
        printf '%s\n' "$line" >>"$work/$((blocks + 1)).expected"
      fi
      ;;
  esac
done <"$readme"
[ "$state" = text ] || { echo "README ends inside a checked transcript" && exit 1; }
[ "$blocks" -gt 0 ] || { echo "README has no checked transcript" && exit 1; }
[ "$failed" -eq 0 ] && echo "$blocks README transcripts are what the programs print"
exit "$failed"
