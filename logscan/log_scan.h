// The log scan: one pass over a log through a line reader, noting opening
// lines and turning every closing line into a log record paired with the most
// recent opening line. The pass is a template over the reader, instantiated
// in each reader's own source (as its ScanLog), so that the reader's steps for
// a line are inlined into the loop and no line costs a call through a
// pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "language/language_phase.h"
#include "logscan/line_filter.h"
#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "platform/short_string.h"

// What the scan remembers across lines: the most recent opening line.
struct LogScanState {
  uint32_t lastOpenOffset = 0;
  EpochSeconds lastOpenTime = 0;
};

// Examines one line: notes it when it is an opening line and appends a record
// when it is a closing line. An opening or closing line at offset 2^32 or
// later ends the run with 201.
void ExamineLogLine(LogScanState& state, LogRecordList& list, const LanguageTexts& texts,
                    const ShortString& text, uint64_t offset);

// ExamineLogLine, told whether the text can hold fragment A's first byte: a
// text that cannot is no closing line and is not searched.
void ExamineCandidateLine(LogScanState& state, LogRecordList& list, const LanguageTexts& texts,
                          const ShortString& text, uint64_t offset, bool mayHoldFragmentA);

// Opens the prepared reader's log, scans it whole into a new list and gives
// the reader's buffer back. Writes nothing to the console and leaves a list
// without records to the caller.
template <LineSource Reader>
LogRecordList ScanLogWith(Reader& reader, const LanguageTexts& texts) {
  OpenLog(reader);
  LogRecordList list;
  StartLogRecordList(list);
  LogScanState state;
  LineFilter filter = StartLineFilter(texts);
  ShortString text;
  while (!AtLogEnd(reader)) {
    LookAheadForClosing(filter, reader.lines);
    const uint64_t offset = ReadLogLine(reader, text);
    const LineChances chances = FilterLine(filter, text, offset);
    if (chances.examine) ExamineCandidateLine(state, list, texts, text, offset, chances.mayClose);
  }
  ReleaseLogBuffer(reader);
  return list;
}
