// The advice of another date: log lines carry no year, and a run infers it
// from its current date (a line's month after the current month is last
// year, the others this year), so a run on the wrong date gives some or all
// of the log's spans the wrong year. This searches the current dates (year
// and month, 1970-2099) for one on which a run would match more records.
#pragma once

#include <cstdint>

#include "inspect/calendar_date.h"
#include "inspect/dry_run.h"

// Which advice a dry run's date gets.
enum class AdviceKind {
  None,        // no other date does better
  YearsApart,  // nothing matched, the spans and the records lie apart in
               // time, and a run on `date` matches
  BetterDate,  // a run on `date` matches more than on the dry run's date
};

struct DateAdvice {
  AdviceKind kind = AdviceKind::None;
  CalendarDate date = {};  // the date advised
  uint64_t matches = 0;    // what a run on it would match, found by the dry run made again
  int64_t years = 0;       // YearsApart: the whole years the two lie apart, when `date` is
                           // the dry run's moved by them; 0 when it is the history's last day
};

// The advice for a dry run of `reader` on `files` on `today`, whose
// findings are `analysis`; every date advised is checked by making the dry
// run again for it.
// - YearsApart, when nothing matched and the spans' and the records' time
//   ranges do not overlap: `today` moved by the whole number of years the
//   ranges lie apart (when they lie about that far apart), else the day of
//   the history's last time, the first of these on which a run matches.
// - Otherwise BetterDate: the best date other than `today`'s month on which a
//   run would match more, the nearest to `today` among equals. The spans
//   keep their month, day and time on every date, and only the year rule
//   moves, so the candidates are found from the dry run's own spans, each
//   checked against the history in order of what it can match at most.
DateAdvice FindDateAdvice(const RunFiles& files, LineReaderKind reader,
                          const DryRunAnalysis& analysis, const CalendarDate& today);
