#!/usr/bin/env bash
# Runs every test of the build in build/ (scripts/test.sh makes it) a second
# time as another machine would see it: the programs on a date far from
# today, the suite in a time zone far from UTC, and started on a processor
# set that leaves out the first processor this shell may use (where it may
# use more than one). The date, the zone and the set are picked at random
# from a few, and printed with the command that repeats the run; each may be
# given instead:
#
#   BREL_TEST_DATE='2038-01-19 03:14:08' TZ=Pacific/Kiritimati \
#     BREL_TEST_PROCESSORS=1-3 scripts/test-elsewhere.sh
#
# The harness gives the date to every program run whose test names none
# (libfaketime, preloaded into the program only), so a test whose result
# hangs on the real date, or on processor 0, fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
dates=(
  "2028-02-29 23:59:30"  # a leap day's last minute
  "2032-03-01 00:00:05"  # just after a leap day
  "2030-12-31 23:59:50"  # a year's last seconds
  "2031-01-01 00:00:10"  # a year's first seconds
  "2038-01-19 03:14:08"  # about 2^31 seconds after 1970
  "2024-12-31 12:00:00"  # before the fixtures' years
  "2099-12-31 12:00:00"  # the last year a log line may take
)
zones=(Pacific/Kiritimati Etc/GMT+12 Pacific/Chatham America/Adak Asia/Kathmandu)
pick() {
  local choices=("$@")
  echo "${choices[RANDOM % ${#choices[@]}]}"
}
date=${BREL_TEST_DATE:-$(pick "${dates[@]}")}
zone=${TZ:-$(pick "${zones[@]}")}

# The processors this shell may use, one a line, then all but the first.
usable() {
  local range
  for range in $(taskset -pc $$ | sed 's/.*: //' | tr ',' ' '); do
    seq "${range%-*}" "${range#*-}"
  done
}
if [ -z "${BREL_TEST_PROCESSORS:-}" ]; then
  BREL_TEST_PROCESSORS=$(usable | paste -sd,)
  if [ "$(usable | wc -l)" -gt 1 ]; then BREL_TEST_PROCESSORS=$(usable | tail -n +2 | paste -sd,); fi
fi

echo "The tests as another machine sees them: the date $date, the zone $zone, processors $BREL_TEST_PROCESSORS."
echo "To repeat: BREL_TEST_DATE='$date' TZ=$zone BREL_TEST_PROCESSORS=$BREL_TEST_PROCESSORS $0"
BREL_TEST_DATE=$date TZ=$zone taskset -c "$BREL_TEST_PROCESSORS" \
  ctest --test-dir build --output-on-failure -j "$(taskset -c "$BREL_TEST_PROCESSORS" nproc)"
