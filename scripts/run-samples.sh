#!/usr/bin/env bash
# Builds the three programs and runs brellin and brel-2 on each sample log,
# each on a scratch copy of the sample files, printing what the program
# prints, its exit status and which history records it patched; then says
# where the programs are. The committed samples are never written.
#   scripts/run-samples.sh                 set up, build in build/, run
#   scripts/run-samples.sh --programs DIR  run the programs in DIR, unbuilt
# The samples were made for 2026: the programs run on 2026-12-20, the date
# set by preloading libfaketime (not the faketime command, which fails once
# a killed one has left its semaphore behind). On a terminal, the output is
# converted for it (CP437 to UTF-8, the CRs dropped); otherwise it is the
# programs' own bytes. Ends with status 1 if a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
case ${1:-} in
  --programs) [ $# -eq 2 ] || { echo "usage: scripts/run-samples.sh [--programs DIR]" >&2 && exit 2; }
    programs=$(cd "$2" && pwd) ;;
  "") programs=$root/build
    scripts/setup.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target brellin brel-2 brel-inspect man_pages >/dev/null ;;
  *) echo "usage: scripts/run-samples.sh [--programs DIR]" >&2 && exit 2 ;;
esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp samples/ORVANE.LNG samples/session.log samples/session-lf.log samples/history.dat "$scratch"

echo "Each run on a scratch copy of the samples, on the date 2026-12-20 (libfaketime)."
terminal=false
if [ -t 1 ]; then
  terminal=true
  echo "Shown for this terminal: the programs write CP437 bytes and CR LF line ends,"
  echo "converted here with iconv -f CP437 -t UTF-8 | tr -d '\\r'."
fi
echo
show() {
  if $terminal; then iconv -f CP437 -t UTF-8 | tr -d '\r'; else cat; fi
}

failed=()
runs=0
for run in "brellin session.log" "brel-2 session.log" "brellin session-lf.log" "brel-2 session-lf.log"; do
  read -r program log <<<"$run"
  history=history-$program-${log%.log}.dat
  cp "$scratch/history.dat" "$scratch/$history"
  echo "== $program $log $history (a copy of history.dat)"
  (cd "$scratch" && LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' FAKETIME='@2026-12-20 12:00:00' \
    "$programs/$program" "$log" "$history" | show) && status=0 || status=$?
  runs=$((runs + 1))
  [ "$status" -eq 0 ] || failed+=("$program $log (status $status)")
  # cmp -l lists the differing bytes, 1-based; records start at byte 3. The
  # records' numbers follow on lines of at most 80 columns.
  cmp -l "$scratch/history.dat" "$scratch/$history" |
    awk -v s="$status" '{ r = int(($1 - 3) / 100); if (!(r in seen)) { seen[r] = 1; list[n++] = r } }
      END { printf "status %d; history records patched: %d", s, n; line = ""
        for (i = 0; i < n; i++) { if (length(line " " list[i]) > 78) { printf "\n %s", line; line = "" }
          line = line " " list[i] }
        if (line != "") printf "\n %s", line; printf "\n\n" }' || true
done

echo "The programs are in $programs/:"
echo "  brellin, brel-2, and brel-inspect (brel-inspect match LOG HISTORY shows what a"
echo "  run would do)."
[ -e "$programs/man/brellin.1" ] &&
  echo "Their manual pages: man -l $programs/man/brellin.1 (and brel-2.1, brel-inspect.1.gz)."
if [ ${#failed[@]} -gt 0 ]; then
  echo "${#failed[@]} of $runs runs failed: ${failed[*]}" >&2
  exit 1
fi
echo "All $runs runs ended with status 0."
