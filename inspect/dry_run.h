// The dry run of brel-inspect: what a run would do to a history file, found by
// the history phase's own matching rule over the log records a run would
// build, with the history file opened for reading only. The history is read
// record by record and each record handed on as it is matched, so the dry run
// takes no more memory for a large history than for a small one; what the
// warnings need is gathered on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "history/history_phase.h"
#include "inspect/calendar_date.h"
#include "inspect/history_file.h"
#include "inspect/log_scan.h"
#include "inspect/run_words.h"

// One history record and what a run would do to it. `takes` is valid only
// during the call that hands the record on.
struct DryRunRecord {
  uint64_t index;        // its place in the file, from 0
  HistoryFields before;  // as the file holds it now
  uint32_t openOffset;   // bytes 28-31 after a run
  uint32_t closeOffset;  // bytes 32-35 after a run
  const int32_t* takes;  // the log indices it takes, in log order
  size_t takeCount;
  int32_t offeredEnd;  // the log cursor after it: it examined the log records from the
                       // previous record's offeredEnd (0 for the first) up to this
  // The log records a run would build, which `takes` and `offeredEnd` index.
  const LogRecordList* log;
};

// True when a run would change the record's bytes.
inline bool DryRunChanges(const DryRunRecord& record) {
  return record.openOffset != record.before.openOffset ||
         record.closeOffset != record.before.closeOffset;
}

// The earliest start and the latest end of a set of spans, ends wrapped as
// the matching rule wraps them.
struct TimeRange {
  bool empty = true;
  int64_t first = 0;
  int64_t last = 0;
};

// A log record whose start time is 0: its closing line came before every
// opening line (the log begins inside a session), or its opening line's
// timestamp does not decode.
struct SpanWithoutOpening {
  int32_t span;  // its log index
  uint32_t openOffset;
  uint32_t closeOffset;
  int64_t record = -1;  // the history record that takes it, or -1
};

// At most this many spans without an opening are kept; all are counted.
constexpr size_t KeptSpansWithoutOpening = 20;

// What the whole dry run found, beyond its records.
struct DryRunAnalysis {
  LogRecordList log;            // the log records a run would build
  bool historyWalked = false;   // the history was read: the fields below are about it
  HistoryCounts counts;         // the two counts the history phase would give
  uint64_t historyRecords = 0;  // the records read, unwrapped
  uint64_t matches = 0;         // the matches, unwrapped
  uint64_t wouldChange = 0;     // records whose bytes a run would change
  uint64_t trailingBytes = 0;   // after the last whole record: no record's, and kept
  TimeRange spanTimes;          // of the log's spans
  TimeRange recordTimes;        // of the history's records
  // The first history record that starts before the record before it, or
  // -1; the start of both; and the records from it on that take nothing.
  int64_t firstOutOfOrder = -1;
  EpochSeconds outOfOrderStart = 0;
  EpochSeconds outOfOrderPreviousStart = 0;
  uint64_t takingNothingFromOutOfOrder = 0;
  // The spans that start at time 0: the first KeptSpansWithoutOpening, and
  // how many there are.
  std::vector<SpanWithoutOpening> spansWithoutOpening;
  uint64_t spanWithoutOpeningCount = 0;
  // The first span that has an opening but ends at time 0 (its closing
  // line's timestamp does not decode), or -1; its offsets; and how many do.
  int64_t firstSpanWithoutClosingTime = -1;
  uint32_t withoutClosingOpenOffset = 0;
  uint32_t withoutClosingCloseOffset = 0;
  uint64_t spansWithoutClosingTime = 0;
  // The first span (of those that have an opening) that starts before the
  // span before it, or -1; both starts; and how many spans do so.
  int64_t firstSpanOutOfOrder = -1;
  EpochSeconds spanOutOfOrderStart = 0;
  EpochSeconds spanOutOfOrderPreviousStart = 0;
  uint64_t spansOutOfOrder = 0;
  // The spans (of those that have an opening) that open and close on one
  // line, an opening line that is also a closing line: how many, the first
  // and its line's offset; the opening marker that line holds from its byte
  // 16 and the marker's string in the language file (2 or 17), or empty and
  // 0 where the log cannot be read again (NameOneLineMarker).
  uint64_t spansOnOneLine = 0;
  int64_t firstSpanOnOneLine = -1;
  uint32_t oneLineOffset = 0;
  std::string oneLineMarker;
  int oneLineMarkerString = 0;
};

// The analysis of the log's spans alone (spanTimes, the spans without an
// opening, the spans out of order), for a subcommand that reads no history.
DryRunAnalysis AnalyseDryRunLog(const LogRecordList& log);

// Finds the opening marker of the first span on one line, reading its line
// from the log again where the log is a regular file.
void NameOneLineMarker(DryRunAnalysis& analysis, const std::string& logFileName,
                       const LanguageTexts& texts);

// Called with each history record in file order.
using DryRunSink = std::function<void(const DryRunRecord&)>;

// Does what a run on `today` would do with the three files, changing nothing:
// the language file, the log through `reader`, then the history file, each
// record handed to `sink` (when set) as it is matched. Fails as a run would:
// through the end path, and, before opening the history, where a run's open
// would refuse it, saying why. A lock that a run would wait for gets a note on
// standard error.
DryRunAnalysis MakeDryRun(const RunFiles& files, LineReaderKind reader, const CalendarDate& today,
                          const DryRunSink& sink);

// The number of matches the history file `historyFileName` would take from
// the spans `spans` (in file order), as the dry run's walk finds them.
uint64_t CountMatchesOfSpans(const std::string& historyFileName, const LogRecordList& spans);

// The number of matches a run on `today` would make with the files, as
// MakeDryRun finds it but with no note and no records handed on.
uint64_t CountDryRunMatches(const RunFiles& files, LineReaderKind reader,
                            const CalendarDate& today);
