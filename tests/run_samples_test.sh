#!/usr/bin/env bash
# Runs scripts/run-samples.sh on built programs (--programs DIR): with a
# faketime command on the search path that fails, as the wrapper does once a
# killed one has left its semaphore behind; with a brel-2 that fails, which
# must make the script fail; and on a terminal, where it converts the output.
#   run_samples_test.sh SOURCE_DIR PROGRAM_DIR
set -uo pipefail
source_dir=$1
programs=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/failing"
printf '#!/bin/sh\necho "sem_open: File exists" >&2\nexit 1\n' >"$work/bin/faketime"
printf '#!/bin/sh\necho "Error 5: File access denied"\nexit 5\n' >"$work/failing/brel-2"
chmod +x "$work/bin/faketime" "$work/failing/brel-2"
ln -s "$programs/brellin" "$programs/brel-inspect" "$work/failing/"
export PATH="$work/bin:$PATH"
script=$source_dir/scripts/run-samples.sh
failed=0
fail() {
  echo "$*"
  failed=1
}

status=0
"$script" --programs "$programs" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "run-samples.sh ended with $status:"$'\n'"$(cat "$work/out" "$work/err")"
# On 2026-12-20 both programs match and patch 28 records of session.log, and
# brellin of session-lf.log; brel-2 sees session-lf.log as one line.
[ "$(grep -ac ' 28 records matched' "$work/out")" -eq 3 ] || fail "not 3 runs with 28 matches"
[ "$(grep -c '^status 0; history records patched: 28$' "$work/out")" -eq 3 ] ||
  fail "not 3 runs that patched 28 records"
grep -q '^All 4 runs ended with status 0\.$' "$work/out" || fail "no closing line"
grep -qxF "The programs are in $programs/:" "$work/out" || fail "the programs' place is not said"
grep -q faketime "$work/err" && fail "the faketime command was run: $(cat "$work/err")"

status=0
"$script" --programs "$work/failing" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "with a failing brel-2, run-samples.sh ended with $status, not 1"
grep -qx '2 of 4 runs failed: brel-2 session.log (status 5) brel-2 session-lf.log (status 5)' \
  "$work/err" || fail "the failed runs are not named: $(cat "$work/err")"
grep -q '^status 5; history records patched: 0$' "$work/out" || fail "status 5 is not shown"

# On a terminal: the phase lines' 0xFB shows as U+221A.
status=0
script -qefc "'$script' --programs '$programs'" /dev/null >"$work/tty" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || fail "on a terminal, run-samples.sh ended with $status"
grep -q '^Shown for this terminal' "$work/tty" || fail "on a terminal, the conversion is not said"
[ "$(grep -c '√ Reading log file' "$work/tty")" -eq 4 ] || fail "on a terminal, not converted"
LC_ALL=C grep -q $'\xfb' "$work/tty" && fail "on a terminal, CP437 bytes are shown raw"

[ "$failed" -eq 0 ] && echo "run-samples.sh runs the samples, fails with a run, and converts on a terminal"
exit "$failed"
