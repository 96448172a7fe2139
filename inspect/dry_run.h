// The dry run of brel-inspect: what a run would do to a history file, found by
// the history phase's own matching rule over the log records a run would
// build, with the history file opened for reading only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/history_phase.h"
#include "inspect/history_file.h"
#include "inspect/log_scan.h"
#include "platform/inspect/inspect_platform.h"

// One history record and what a run would do to it.
struct DryRunRecord {
  HistoryFields before;  // as the file holds it now
  uint32_t openOffset;   // bytes 28-31 after a run
  uint32_t closeOffset;  // bytes 32-35 after a run
  size_t firstTake;      // index in DryRun::takes of its first log record
  size_t takeCount;      // number of log records it takes
  int32_t offeredEnd;    // the log cursor after it: it examined the log records from the
                         // previous record's offeredEnd (0 for the first) up to this
};

struct DryRun {
  LogRecordList log;                  // the log records a run would build
  std::vector<DryRunRecord> records;  // every whole history record, in file order
  std::vector<int32_t> takes;         // the log indices each record takes, record after record
  HistoryCounts counts;               // the two counts the history phase would give
};

// Does what a run would do with the three files, changing nothing: the
// language file, the log through `reader`, then the history file. Fails as a
// run would: through the end path, and, before opening the history, where a
// run's open would refuse it, saying why. A lock that a run would wait for
// gets a note on standard error.
DryRun MakeDryRun(const std::string& logFileName, const std::string& historyFileName,
                  const std::string& languageFileName, LineReaderKind reader);

// True when a run would change the record's bytes.
inline bool DryRunChanges(const DryRunRecord& record) {
  return record.openOffset != record.before.openOffset ||
         record.closeOffset != record.before.closeOffset;
}

// When no record matches: one or two plain sentences that say why, from the
// time ranges of the log's spans and of the history's records, with a hint
// when they lie about a whole number of years apart (the year of a log line is
// inferred from `today`). Empty when something matches.
std::string ExplainNoMatch(const DryRun& run, const CalendarDate& today);
