#!/usr/bin/env bash
# Builds both programs and runs each on a scratch copy of the sample files,
# printing what the program prints and which history records it patched. The
# committed samples are never written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target brellin brel-2 >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp samples/ORVANE.LNG samples/session.log samples/session-lf.log samples/history.dat "$scratch"
# The log's lines carry no year: the samples were made for 2026, so the
# programs run with the date set to 2026-12-20.
for run in "brellin session.log" "brel-2 session.log" "brellin session-lf.log" "brel-2 session-lf.log"; do
  set -- $run
  history="$scratch/history-$1-$2.dat"
  cp "$scratch/history.dat" "$history"
  echo "== $1 $2 $(basename "$history") (status follows the output)"
  status=0
  (cd "$scratch" && faketime '2026-12-20 12:00:00' "$OLDPWD/build/$1" "$2" "$(basename "$history")") || status=$?
  echo "status $status"
  # cmp -l lists the differing bytes, 1-based; records start at byte 2.
  cmp -l "$scratch/history.dat" "$history" |
    awk '{ r = int(($1 - 3) / 100); if (!(r in seen)) { seen[r] = 1; list = list " " r; n++ } }
         END { printf "history records patched: %d of them:%s\n\n", n, list }' || true
done
