// The dry run of brel-inspect, and why nothing matched when nothing did.
#include "inspect/dry_run.h"

#include <algorithm>
#include <cstdlib>

#include "history/history_match.h"
#include "inspect/calendar_date.h"
#include "inspect/end_report.h"
#include "inspect/output.h"

namespace {

// Seconds in a mean Gregorian year, and how far from a whole number of years
// two ranges may lie and still be "about" that many years apart.
constexpr int64_t SecondsPerYear = 31556952;
constexpr int64_t YearSlack = 60 * 86400;

// The earliest start and the latest end of a set of spans, ends wrapped as
// the matching rule wraps them.
struct TimeRange {
  bool empty = true;
  int64_t first = 0;
  int64_t last = 0;
};

void Widen(TimeRange& range, EpochSeconds start, int32_t duration) {
  const EpochSeconds end = WrappingSum(start, duration);
  const int64_t low = std::min(start, end);
  const int64_t high = std::max(start, end);
  if (range.empty) {
    range = {false, low, high};
  } else {
    range.first = std::min(range.first, low);
    range.last = std::max(range.last, high);
  }
}

std::string RangeText(const TimeRange& range) {
  return FormatLogTime(range.first) + " to " + FormatLogTime(range.last);
}

// The first record that starts before the one ahead of it, or -1.
long FirstRecordOutOfOrder(const std::vector<DryRunRecord>& records) {
  for (size_t k = 1; k < records.size(); ++k) {
    if (records[k].before.start < records[k - 1].before.start) return static_cast<long>(k);
  }
  return -1;
}

// Ends the program where a run's open of the history would end the run,
// before the file is opened here at all: a file a run refuses as the history
// (not a regular file, or the log or the language file under any name), and
// one a run may not write.
void RequireHistoryARunOpens(const std::string& historyFileName, const std::string& logFileName) {
  CurrentFileName = historyFileName;
  UpdateRefusal refusal;
  std::string readName;
  const ErrorNumber error = HistoryOpenError(historyFileName, refusal, readName);
  if (error == 0) return;
  std::string why;
  switch (refusal) {
    case UpdateRefusal::NotRegularFile:
      why = "it is not a regular file";
      break;
    case UpdateRefusal::FileReadThisRun:
      why = std::string("it is the same file as ") +
            (readName == logFileName ? "the log " : "the language file ") + readName;
      break;
    case UpdateRefusal::None:
      EndWithExplainedError(
          error, "a run opens the history for writing, and this file may not be written");
  }
  EndWithExplainedError(error, why + ", and a run refuses it as the history");
}

}  // namespace

DryRun MakeDryRun(const std::string& logFileName, const std::string& historyFileName,
                  const std::string& languageFileName, LineReaderKind reader) {
  DryRun run;
  const LanguageTexts texts = LoadLanguageTexts(languageFileName);
  run.log = ScanLogAs(reader, logFileName, texts);
  RequireHistoryARunOpens(historyFileName, logFileName);
  HistoryReader history;
  OpenHistoryReader(history, historyFileName);
  if (UpdateLockHeldElsewhere(history.file)) {
    WriteNote(historyFileName,
              "another process holds a lock on it: a run would wait until it lets go");
  }
  CheckHistoryReaderSignature(history);
  LogCursor cursor = StartLogCursor(run.log);
  uint32_t recordCount = 0;
  while (const uint8_t* bytes = NextHistoryRecord(history)) {
    DryRunRecord record;
    record.before = ReadHistoryFields(bytes);
    record.openOffset = record.before.openOffset;
    record.closeOffset = record.before.closeOffset;
    record.firstTake = run.takes.size();
    const HistorySpan span = MakeHistorySpan(record.before.start, record.before.duration);
    MatchHistoryRecord(span, cursor, [&](const LogRecord& log, int32_t index) {
      record.openOffset = log.openOffset;
      record.closeOffset = log.closeOffset;
      run.takes.push_back(index);
    });
    record.takeCount = run.takes.size() - record.firstTake;
    record.offeredEnd = cursor.index;
    run.records.push_back(record);
    recordCount += 1;
  }
  CloseHistoryReader(history);
  // The history phase's counts, wrapping as its own do.
  run.counts.historyRecordCount = static_cast<int32_t>(recordCount);
  run.counts.matchedCount = static_cast<int32_t>(run.takes.size());
  return run;
}

std::string ExplainNoMatch(const DryRun& run, const CalendarDate& today) {
  if (!run.takes.empty()) return "";
  if (run.records.empty()) return "The history file holds no records, so nothing can match.";
  TimeRange spans, records;
  for (LogCursor c = StartLogCursor(run.log); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    Widen(spans, LogCursorRecord(c).startTime, LogCursorRecord(c).duration);
  }
  for (const DryRunRecord& record : run.records) {
    Widen(records, record.before.start, record.before.duration);
  }
  std::string text = "No log span meets a history record: the log's spans run from " +
                     RangeText(spans) + ", the history's records from " + RangeText(records) + ".";
  const bool overlap = spans.first <= records.last && records.first <= spans.last;
  const int64_t apart = (spans.first + spans.last) / 2 - (records.first + records.last) / 2;
  const int64_t years =
      (apart + (apart >= 0 ? SecondsPerYear / 2 : -SecondsPerYear / 2)) / SecondsPerYear;
  if (!overlap && years != 0 && std::llabs(apart - years * SecondsPerYear) <= YearSlack) {
    const int64_t count = std::llabs(years);
    text += " They lie about " +
            (count == 1 ? std::string("a year") : std::to_string(count) + " years") +
            " apart: log lines carry no year, and it is inferred from the date " +
            CalendarDateText(today) + "; on " + CalendarDateText(ShiftYears(today, -years)) +
            " (--today " + CalendarDateText(ShiftYears(today, -years)) + ") the spans would fall " +
            (count == 1 ? std::string("a year") : std::to_string(count) + " years") +
            (years > 0 ? " earlier" : " later") + ", among the history's records.";
  } else if (long k = FirstRecordOutOfOrder(run.records); overlap && k >= 0) {
    text += " The history is out of time order (record " + std::to_string(k) +
            " starts before record " + std::to_string(k - 1) +
            "), and a record is offered only the spans that no record before it passed over.";
  } else if (overlap) {
    text += " The ranges overlap, but no span reaches into the time span of a record.";
  }
  return text;
}
