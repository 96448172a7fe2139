// The advice of another date: log lines carry no year, and a run infers it
// from its current date (a line's month after the current month is last
// year, the others this year), so a run on the wrong date gives some or all
// of the log's spans the wrong year. This searches the current dates (year
// and month, 1970-2099) for the one on which a run would match the most
// records.
#pragma once

#include <cstdint>

#include "inspect/calendar_date.h"
#include "inspect/dry_run.h"

struct DateAdvice {
  bool found = false;  // another date does better than the dry run's
  CalendarDate date;   // the best such date, the nearest to the dry run's among equals
  uint64_t matches;    // what a run on it would match, found by the dry run made again
};

// The best date other than `today`'s month on which a run of `reader` on
// `files` would match more records than `analysis` (the dry run on `today`)
// found. The spans keep their month, day and time on every date, and only
// the year rule moves, so the candidates are found from the dry run's own
// spans, each checked against the history in order of what it can match at
// most; the best is then checked by making the dry run again for it.
DateAdvice FindBetterDate(const RunFiles& files, LineReaderKind reader,
                          const DryRunAnalysis& analysis, const CalendarDate& today);
