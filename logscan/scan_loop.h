// The loop of the log scan: one pass over a log through a line reader, each
// line taken, filtered (logscan/line_filter.h) and, when it can open or
// close, examined (logscan/log_scan.h). The loop is a template over the
// reader, instantiated in each reader's own source (as its ScanLog), so that
// the reader's steps for a line are inlined into it and no line costs a call
// through a pointer.
#pragma once

#include <cstdint>

#include "logscan/line_filter.h"
#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "logscan/log_scan.h"
#include "platform/short_string.h"

// Opens the prepared reader's log, scans it whole into a new list and gives
// the reader's buffer back. Writes nothing to the console and leaves a list
// without records to the caller.
template <LineSource Reader>
LogRecordList ScanLogWith(Reader& reader, const LogScanTexts& texts) {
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
