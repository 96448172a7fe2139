// The advice of another date.
#include "inspect/date_advice.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "logscan/timestamp.h"

namespace {

// The history walks the search makes at most before the best is checked.
constexpr int MostWalks = 3;

// Seconds in a mean Gregorian year, and how far from a whole number of years
// two ranges may lie and still be "about" that many years apart.
constexpr int64_t SecondsPerYear = 31556952;
constexpr int64_t YearSlack = 60 * 86400;

// The months of a span's two lines (0: a time of 0, which no date moves).
struct SpanMonths {
  uint8_t open;
  uint8_t close;
};

// The month of a line's time on the log's clock, or 0 for time 0.
uint8_t MonthOf(uint32_t time) {
  if (time == 0) return 0;
  return static_cast<uint8_t>(CalendarDateOfTime(time).month);
}

// The year a log line of `lineMonth` takes on the current date (year, month).
int YearOfLine(int lineMonth, int year, int month) {
  return lineMonth > month ? year - 1 : year;
}

// A current date to try: its year and month, the spans it can match at
// most, and how many months it lies from the dry run's.
struct Candidate {
  int year;
  int month;
  uint64_t bound;
  int64_t distance;
  uint32_t shift[13];  // seconds a line of each month moves by, wrapping
};

// The seconds a line of each month moves by from the dry run's date to the
// candidate's; false where a month of the log would take a year outside
// 1970-2099, where lines get no time.
bool ShiftsOf(Candidate& c, const CalendarDate& today, const bool (&present)[13]) {
  c.shift[0] = 0;
  for (int m = 1; m <= 12; ++m) {
    c.shift[m] = 0;
    if (!present[m]) continue;
    const int to = YearOfLine(m, c.year, c.month);
    const int from = YearOfLine(m, today.year, today.month);
    if (to < FirstLogYear || to > LastLogYear || from < FirstLogYear || from > LastLogYear)
      return false;
    c.shift[m] = static_cast<uint32_t>(DateToEpoch(1, m, to, 0, 0, 0)) -
                 static_cast<uint32_t>(DateToEpoch(1, m, from, 0, 0, 0));
  }
  return true;
}

// The start and end of `span` (its lines of `months`) moved to the
// candidate's date, wrapping.
std::pair<uint32_t, uint32_t> MovedTimes(const LogRecord& span, const SpanMonths& months,
                                         const Candidate& c) {
  const uint32_t start = static_cast<uint32_t>(span.startTime);
  const uint32_t end = start + static_cast<uint32_t>(span.duration);
  return {start + c.shift[months.open], end + c.shift[months.close]};
}

// The nearest day of (year, month) to `today`: its last day before it, its
// first after it.
CalendarDate NearestDay(int year, int month, const CalendarDate& today) {
  if (year * 12 + month > today.year * 12 + today.month) return {year, month, 1};
  const int next = month == 12 ? 1 : month + 1;
  const CalendarDate first = {month == 12 ? year + 1 : year, next, 1};
  return CalendarDateOfDay(CalendarDateDays(first) - 1);
}

// The YearsApart advice, or none.
DateAdvice YearsApartAdvice(const RunFiles& files, LineReaderKind reader,
                            const DryRunAnalysis& analysis, const CalendarDate& today) {
  const TimeRange& spans = analysis.spanTimes;
  const TimeRange& records = analysis.recordTimes;
  if (analysis.matches != 0 || analysis.historyRecords == 0 ||
      (spans.first <= records.last && records.first <= spans.last)) {
    return {};
  }
  const int64_t apart = (spans.first + spans.last) / 2 - (records.first + records.last) / 2;
  const int64_t years =
      (apart + (apart >= 0 ? SecondsPerYear / 2 : -SecondsPerYear / 2)) / SecondsPerYear;
  const bool aboutYears = years != 0 && std::llabs(apart - years * SecondsPerYear) <= YearSlack;
  std::vector<CalendarDate> candidates;
  if (aboutYears) candidates.push_back(ShiftYears(today, -years));
  candidates.push_back(CalendarDateOfTime(records.last));
  for (const CalendarDate& date : candidates) {
    if (date.year < FirstLogYear || date.year > LastLogYear) continue;
    const uint64_t matches = CountDryRunMatches(files, reader, date);
    if (matches == 0) continue;
    const bool shifted = aboutYears && date.year == today.year - years && date.month == today.month;
    return {AdviceKind::YearsApart, date, matches, shifted ? years : 0};
  }
  return {};
}

// The BetterDate advice, or none.
DateAdvice BetterDateAdvice(const RunFiles& files, LineReaderKind reader,
                            const DryRunAnalysis& analysis, const CalendarDate& today) {
  DateAdvice advice;
  if (!analysis.historyWalked || analysis.historyRecords == 0 || analysis.recordTimes.empty) {
    return advice;
  }
  // The months the spans' lines are of.
  std::vector<SpanMonths> months;
  months.reserve(static_cast<size_t>(analysis.log.recordCount));
  bool present[13] = {};
  for (LogCursor c = StartLogCursor(analysis.log); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    const LogRecord& span = LogCursorRecord(c);
    const uint32_t start = static_cast<uint32_t>(span.startTime);
    const SpanMonths m = {MonthOf(start), MonthOf(start + static_cast<uint32_t>(span.duration))};
    present[m.open] = present[m.close] = true;
    months.push_back(m);
  }
  present[0] = false;

  // The candidates near the history's years, one for each way the log's
  // months fall into two years (the nearest to today of the months that
  // give it), with what each can match at most: its spans that meet the
  // history's time range. The history's times are 32-bit, wrapping: as
  // unsigned seconds they reach 2106, past the table's years.
  const auto yearOf = [](int64_t time) {
    return CalendarDateOfTime(static_cast<uint32_t>(static_cast<int32_t>(time))).year;
  };
  const int firstYear =
      std::min(yearOf(analysis.recordTimes.first), yearOf(analysis.recordTimes.last));
  const int lastYear =
      std::max(yearOf(analysis.recordTimes.first), yearOf(analysis.recordTimes.last));
  std::vector<Candidate> candidates;
  for (int year = std::max(FirstLogYear, firstYear - 1);
       year <= std::min(LastLogYear, lastYear + 2); ++year) {
    int previousSplit = -1;
    for (int month = 1; month <= 12; ++month) {
      int split = 0;  // the log's months in the later year
      for (int m = 1; m <= month; ++m) split += present[m] ? 1 : 0;
      Candidate c{
          year, month, 0, std::llabs(year * 12 + month - today.year * 12 - today.month), {}};
      if (year == today.year && month == today.month) continue;
      if (!ShiftsOf(c, today, present)) continue;
      if (split == previousSplit && !candidates.empty() && candidates.back().year == year) {
        if (c.distance < candidates.back().distance) candidates.back() = c;
        continue;
      }
      previousSplit = split;
      candidates.push_back(c);
    }
  }
  for (Candidate& c : candidates) {
    size_t i = 0;
    for (LogCursor at = StartLogCursor(analysis.log); !LogCursorAtEnd(at); AdvanceLogCursor(at)) {
      const SpanMonths& m = months[i++];
      if (m.open == 0) {
        ++c.bound;  // reaches back over every record
        continue;
      }
      // In the signed seconds the time ranges are kept in.
      const auto [start, end] = MovedTimes(LogCursorRecord(at), m, c);
      const int64_t low = std::min(static_cast<int32_t>(start), static_cast<int32_t>(end));
      const int64_t high = std::max(static_cast<int32_t>(start), static_cast<int32_t>(end));
      if (low <= analysis.recordTimes.last && high >= analysis.recordTimes.first) ++c.bound;
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.bound != b.bound ? a.bound > b.bound : a.distance < b.distance;
  });

  // Each against the history, best first, until none left can do better.
  LogRecordList moved;
  StartLogRecordList(moved);
  for (LogCursor c = StartLogCursor(analysis.log); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    AppendLogRecord(moved, LogCursorRecord(c));
  }
  uint64_t best = analysis.matches;
  const Candidate* chosen = nullptr;
  int walks = 0;
  for (const Candidate& c : candidates) {
    // None after it can match more; one may match as many and lie nearer.
    if (c.bound < best || (c.bound == best && chosen == nullptr) || walks == MostWalks) break;
    LogRecordBlock* block = moved.firstBlock;
    size_t i = 0;
    for (LogCursor at = StartLogCursor(analysis.log); !LogCursorAtEnd(at); AdvanceLogCursor(at)) {
      if (i > 0 && i % LogRecordBlockSize == 0) block = block->next;
      LogRecord& record = block->records[i % LogRecordBlockSize];
      const SpanMonths& m = months[i++];
      if (m.open == 0) continue;
      const auto [start, end] = MovedTimes(LogCursorRecord(at), m, c);
      record.startTime = static_cast<EpochSeconds>(start);
      record.duration = static_cast<int32_t>(end - start);
    }
    const uint64_t matches = CountMatchesOfSpans(files.history, moved);
    ++walks;
    if (matches > best || (matches == best && chosen != nullptr && c.distance < chosen->distance)) {
      best = matches;
      chosen = &c;
    }
  }
  ReleaseLogRecordList(moved);
  if (chosen == nullptr) return advice;
  // The advice as a run on that date would take it.
  const CalendarDate date = NearestDay(chosen->year, chosen->month, today);
  const uint64_t matches = CountDryRunMatches(files, reader, date);
  if (matches <= analysis.matches) return advice;
  return {AdviceKind::BetterDate, date, matches, 0};
}

}  // namespace

DateAdvice FindDateAdvice(const RunFiles& files, LineReaderKind reader,
                          const DryRunAnalysis& analysis, const CalendarDate& today) {
  const DateAdvice apart = YearsApartAdvice(files, reader, analysis, today);
  return apart.kind != AdviceKind::None ? apart : BetterDateAdvice(files, reader, analysis, today);
}
