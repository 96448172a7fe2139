// The dry run of brel-inspect.
#include "inspect/dry_run.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "history/history_match.h"
#include "inspect/end_report.h"
#include "inspect/file_kinds.h"
#include "logscan/line_examination.h"
#include "platform/inspect/inspect_files.h"
#include "platform/inspect/inspect_platform.h"

namespace {

// Widens `range` to take in the time span from `start` for `duration`
// seconds, whose end wraps as a run's does and may lie before its start.
void Widen(TimeRange& range, EpochSeconds start, int32_t duration) {
  // With a negative duration, or a sum that wraps, the end lies before the start, so the two are
  // sorted first: start 100 and duration -40 give an end of 60 and widen the range to 60-100. This
  // keeps `first` no greater than `last`.
  const EpochSeconds end = WrappingSum(start, duration);
  const int64_t low = std::min(start, end);
  const int64_t high = std::max(start, end);
  if (range.empty) {
    // The first span replaces the range instead of being merged into it; merging with the initial
    // zeros would stretch a range of 500-600 back to 0.
    range = {false, low, high};
  } else {
    range.first = std::min(range.first, low);
    range.last = std::max(range.last, high);
  }
}

// Ends the program where a run's open of the history would end the run,
// before the file is opened here at all: a file a run refuses as the history
// (not a regular file, or the log or the language file under any name), and
// one a run may not write.
void RequireHistoryARunOpens(const std::string& historyFileName, const std::string& logFileName) {
  CurrentFileName = historyFileName;
  UpdateRefusal refusal;
  std::string readName;
  // An error of 0 means the run's open would succeed. The two refusals set `why` for the call
  // after the switch, while None ends the program inside it, which is why that case has no break.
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

// What the log's spans alone show: their time range, those that start at 0,
// those that end at 0 and those that start before the span before them.
void AnalyseSpans(DryRunAnalysis& analysis) {
  bool havePrevious = false;
  EpochSeconds previous = 0;
  for (LogCursor c = StartLogCursor(analysis.log); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    const LogRecord& span = LogCursorRecord(c);
    // This comes before the branch for spans that start at 0, so those count in the range too: one
    // that runs from 0 to 900 pulls `first` down to 0, unless it is lower already.
    Widen(analysis.spanTimes, span.startTime, span.duration);
    if (span.startTime == 0) {
      if (analysis.spansWithoutOpening.size() < KeptSpansWithoutOpening) {
        analysis.spansWithoutOpening.push_back({c.index, span.openOffset, span.closeOffset});
      }
      analysis.spanWithoutOpeningCount += 1;
      // Such a span skips the checks below and does not become `previous`. With starts 500, 0, 600
      // the 0 is not counted as out of order, and 600 is compared with 500.
      continue;
    }
    if (span.openOffset == span.closeOffset) {
      if (analysis.firstSpanOnOneLine < 0) {
        analysis.firstSpanOnOneLine = c.index;
        analysis.oneLineOffset = span.closeOffset;
      }
      analysis.spansOnOneLine += 1;
    }
    // The end is worked out from start and duration, so an end at 0 shows as a duration that
    // cancels the start: start 1000 with duration -1000.
    if (WrappingSum(span.startTime, span.duration) == 0) {
      if (analysis.firstSpanWithoutClosingTime < 0) {
        analysis.firstSpanWithoutClosingTime = c.index;
        analysis.withoutClosingOpenOffset = span.openOffset;
        analysis.withoutClosingCloseOffset = span.closeOffset;
      }
      analysis.spansWithoutClosingTime += 1;
    }
    // The comparison is with the start just before, not with the latest start so far: starts 100,
    // 50, 60 count one span out of order, the 50. Equal starts are in order.
    if (havePrevious && span.startTime < previous) {
      if (analysis.firstSpanOutOfOrder < 0) {
        analysis.firstSpanOutOfOrder = c.index;
        analysis.spanOutOfOrderStart = span.startTime;
        analysis.spanOutOfOrderPreviousStart = previous;
      }
      analysis.spansOutOfOrder += 1;
    }
    havePrevious = true;
    previous = span.startTime;
  }
}

// Notes on standard error a lock a run on `name` would wait for, or a kind of
// lock the host cannot tell of.
void NoteLockOn(const std::string& name, const UpdateLockState& lock) {
  if (lock.held) {
    const std::string who =
        lock.pid > 0 ? "process " + std::to_string(lock.pid) : std::string("another process");
    WriteNote(name, who + " holds " + lock.lock + " on it: a run would wait until it lets go");
  } else if (lock.unknown != nullptr) {
    WriteNote(name, std::string("whether another process holds ") + lock.unknown +
                        " on it is unknown (the host does not tell): a run may wait");
  }
}

// The history phase's walk over the history, record by record: each record
// is matched, looked at for the analysis and handed to `sink`.
void WalkHistory(const std::string& historyFileName, DryRunAnalysis& analysis, bool noteLock,
                 const DryRunSink& sink) {
  HistoryReader history;
  OpenHistoryReader(history, historyFileName);
  if (noteLock) NoteLockOn(historyFileName, UpdateLockStateOf(history.file));
  CheckHistoryReaderSignature(history);
  // One cursor serves the whole walk and goes on from where the record before left it, so the
  // outcome depends on the order of the records. `analysis.log` has to be filled before the call.
  LogCursor cursor = StartLogCursor(analysis.log);
  std::vector<int32_t> takes;
  size_t nextWithoutOpening = 0;
  EpochSeconds previousStart = 0;
  while (const uint8_t* bytes = NextHistoryRecord(history)) {
    DryRunRecord record;
    record.log = &analysis.log;
    record.index = analysis.historyRecords;
    record.before = ReadHistoryFields(bytes);
    record.openOffset = record.before.openOffset;
    record.closeOffset = record.before.closeOffset;
    takes.clear();
    const HistorySpan span = MakeHistorySpan(record.before.start, record.before.duration);
    MatchHistoryRecord(span, cursor, [&](const LogRecord& log, int32_t index) {
      // A record that takes several spans ends up with the offsets of the last one: after spans 4
      // and 5 it holds those of span 5. One that takes none keeps the offsets read from the file.
      record.openOffset = log.openOffset;
      record.closeOffset = log.closeOffset;
      takes.push_back(index);
    });
    // The pointer is taken after the matching, since push_back may move the vector's storage.
    record.takes = takes.data();
    record.takeCount = takes.size();
    record.offeredEnd = cursor.index;

    std::vector<SpanWithoutOpening>& without = analysis.spansWithoutOpening;
    for (int32_t index : takes) {
      // This merges two ascending lists of log indices, and `nextWithoutOpening` is not reset
      // between records. With spans 0 and 7 listed and 3 and 7 taken, it skips 0, waits at 7 while
      // 3 is looked at, then notes this record for 7.
      while (nextWithoutOpening < without.size() && without[nextWithoutOpening].span < index) {
        ++nextWithoutOpening;
      }
      if (nextWithoutOpening < without.size() && without[nextWithoutOpening].span == index) {
        without[nextWithoutOpening].record = static_cast<int64_t>(record.index);
      }
    }
    Widen(analysis.recordTimes, record.before.start, record.before.duration);
    if (record.index > 0 && record.before.start < previousStart && analysis.firstOutOfOrder < 0) {
      analysis.firstOutOfOrder = static_cast<int64_t>(record.index);
      analysis.outOfOrderStart = record.before.start;
      analysis.outOfOrderPreviousStart = previousStart;
    }
    // Tested after the step above, so the out-of-order record itself counts when it takes nothing,
    // as do later records that are in order again.
    if (analysis.firstOutOfOrder >= 0 && takes.empty()) {
      analysis.takingNothingFromOutOfOrder += 1;
    }
    previousStart = record.before.start;
    analysis.matches += takes.size();
    analysis.wouldChange += DryRunChanges(record) ? 1 : 0;
    analysis.historyRecords += 1;
    if (sink) sink(record);
  }
  size_t trailing = 0;
  HistoryTrailingBytes(history, trailing);
  analysis.trailingBytes = trailing;
  CloseHistoryReader(history);
  analysis.historyWalked = true;
  // The history phase's counts, wrapping as its own do.
  analysis.counts.historyRecordCount = static_cast<int32_t>(analysis.historyRecords);
  analysis.counts.matchedCount = static_cast<int32_t>(analysis.matches);
}

}  // namespace

// `historyWalked` stays false here, which tells the span warnings that a record of -1 means not
// looked for, rather than not taken.
DryRunAnalysis AnalyseDryRunLog(const LogRecordList& log) {
  DryRunAnalysis analysis;
  analysis.log = log;
  AnalyseSpans(analysis);
  return analysis;
}

void NameOneLineMarker(DryRunAnalysis& analysis, const std::string& logFileName,
                       const LanguageTexts& texts) {
  if (analysis.firstSpanOnOneLine < 0) return;
  std::vector<char> bytes;
  uint64_t size = 0;
  // Fewer bytes than the marker column leave the marker unnamed. The check is also needed because
  // substr throws when its position lies past the end of the text.
  if (!ReadRegularFileBytes(logFileName, analysis.oneLineOffset, OpenMarkerColumn + 256, bytes,
                            size) ||
      bytes.size() < OpenMarkerColumn) {
    return;
  }
  const std::string_view line(bytes.data(), bytes.size());
  const std::pair<const ShortString*, int> markers[] = {{&texts.openMarkerA, 2},
                                                        {&texts.openMarkerB, 17}};
  for (const auto& [marker, string] : markers) {
    const std::string_view text = ShortStringView(*marker);
    if (line.substr(OpenMarkerColumn).starts_with(text)) {
      analysis.oneLineMarker = text;
      analysis.oneLineMarkerString = string;
      return;
    }
  }
}

// The order matters: the scan needs the language file's texts, NameOneLineMarker needs the first
// one-line span from AnalyseSpans, and the walk fills in which record takes each span without an
// opening that AnalyseSpans listed.
DryRunAnalysis MakeDryRun(const RunFiles& files, LineReaderKind reader, const CalendarDate& today,
                          const DryRunSink& sink) {
  DryRunAnalysis analysis;
  const LanguageTexts texts = LoadLanguageTexts(files.language);
  analysis.log = ScanLogAs(reader, files.log, texts, today);
  AnalyseSpans(analysis);
  NameOneLineMarker(analysis, files.log, texts);
  RequireHistoryARunOpens(files.history, files.log);
  WalkHistory(files.history, analysis, true, sink);
  return analysis;
}

uint64_t CountMatchesOfSpans(const std::string& historyFileName, const LogRecordList& spans) {
  DryRunAnalysis analysis;
  analysis.log = spans;
  WalkHistory(historyFileName, analysis, false, nullptr);
  return analysis.matches;
}

// The log is scanned again on each call, because the years of its spans depend on `today`. The
// spans are not analysed, so the walk has no list of spans without an opening to fill in.
uint64_t CountDryRunMatches(const RunFiles& files, LineReaderKind reader,
                            const CalendarDate& today) {
  DryRunAnalysis analysis;
  const LanguageTexts texts = LoadLanguageTexts(files.language);
  analysis.log = ScanLogAs(reader, files.log, texts, today);
  WalkHistory(files.history, analysis, false, nullptr);
  return analysis.matches;
}
