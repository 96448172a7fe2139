#!/usr/bin/env bash
# The timeline's benchmark: brel-inspect timeline against the run of brellin
# on two generated 1 GiB logs and their histories (the generator's plain log,
# and its realistic mailer log, whose lines mostly begin with the markers'
# first letters), run alternately, and the size of the picture, which past
# 2000 spans and records is density strips:
#
#   bench/timeline.sh
#   BREL_BENCH_RUNS=9 BREL_BENCH_SIZE=2G bench/timeline.sh
#
# It builds the two programs (Release, in build-bench/), generates the data in
# $BREL_BENCH_DIR/timeline (default /tmp/brel-bench/timeline) for the current
# month, so that both run on the real date, reads it once, then runs each
# command once per round and prints the medians of wall time and peak memory,
# the ratio of the two times, and the picture's size. A benchmark prints
# figures; it fails no test. /usr/bin/time (Debian package time) is needed.
set -euo pipefail
if [ ! -x /usr/bin/time ]; then
  echo "bench/timeline.sh: /usr/bin/time is needed (Debian package time)" >&2
  exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
data=${BREL_BENCH_DIR:-/tmp/brel-bench}/timeline
build=${BREL_BENCH_BUILD:-$root/build-bench}
runs=${BREL_BENCH_RUNS:-7}
size=${BREL_BENCH_SIZE:-1G}
month=$(date +%Y-%m)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREL_TESTS=OFF >/dev/null
cmake --build "$build" --target brellin brel-inspect bench_generate >/dev/null
mkdir -p "$data"
# Made anew when the month, the size or the generator changed.
stamp="$month $size plain real generator=$(cat "$root"/bench/bench_data.h "$root"/bench/bench_data.cc \
  "$root"/bench/generate_main.cc | sha256sum | cut -c1-16)"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  {
    "$build/bench/bench_generate" "$data" plain "$size" --month "$month"
    "$build/bench/bench_generate" "$data" real "$size" --realistic --month "$month"
  } >"$data/facts"
  echo "$stamp" >"$data/stamp"
fi
cd "$data"
cat facts

# Seconds and KiB of one command, its output to a file.
measure() { # name command...
  local name=$1
  shift
  /usr/bin/time -f "$name %e %M" -a -o times "$@" >out
}
median() { # name column
  awk -v name="$1" -v column="$2" '$1 == name { print $column }' times | sort -g |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
for log in plain real; do
  cp $log.hst run.hst
  cat $log.log $log.hst >/dev/null
  : >times
  for _ in $(seq "$runs"); do
    measure brellin "$build/brellin" $log.log run.hst $log.lng
    measure timeline "$build/brel-inspect" timeline $log.log $log.hst $log.lng --output $log.svg
  done
  echo
  echo "$log.log, $runs rounds, commands alternated:"
  printf '%-10s %10s %12s\n' command "median s" "peak KiB"
  for name in brellin timeline; do
    printf '%-10s %10s %12s\n' "$name" "$(median "$name" 2)" "$(median "$name" 3)"
  done
  awk -v a="$(median timeline 2)" -v b="$(median brellin 2)" \
    'BEGIN { printf "timeline / run: %.2f\n", a / b }'
  echo "picture: $(stat -c %s $log.svg) bytes"
done
