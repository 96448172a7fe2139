// The log scan: one pass over a log through a line reader, noting opening
// lines and turning every closing line into a log record paired with the most
// recent opening line. The pass is a template over the reader, instantiated
// in each reader's own source (as its ScanLog), so that the reader's steps for
// a line are inlined into the loop and no line costs a call through a
// pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "platform/short_string.h"

// The texts that mark opening and closing lines, as the language phase
// fetches them.
struct LogScanTexts {
  ShortString openMarkerA;  // an opening line holds A or B from its byte 16 on
  ShortString openMarkerB;
  ShortString closeFragmentA;  // a closing line holds A, and B first after A
  ShortString closeFragmentB;
};

// What the scan remembers across lines: the most recent opening line.
struct LogScanState {
  uint32_t lastOpenOffset = 0;
  EpochSeconds lastOpenTime = 0;
};

// 0-based index of byte 16, the only place an opening marker is looked for;
// bytes 1 to 15 hold the timestamp and the byte after it.
constexpr size_t OpenMarkerColumn = 15;

// Examines one line: notes it when it is an opening line and appends a record
// when it is a closing line. An opening or closing line at offset 2^32 or
// later ends the run with 201.
void ExamineLogLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                    const ShortString& text, uint64_t offset);

// ExamineLogLine, told whether the text can hold fragment A's first byte: a
// text that cannot is no closing line and is not searched.
void ExamineCandidateLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                          const ShortString& text, uint64_t offset, bool mayHoldFragmentA);

// Opens the prepared reader's log, scans it whole into a new list and gives
// the reader's buffer back. Writes nothing to the console and leaves a list
// without records to the caller.
template <LineSource Reader>
LogRecordList ScanLogWith(Reader& reader, const LogScanTexts& texts) {
  OpenLog(reader);
  LogRecordList list;
  StartLogRecordList(list);
  LogScanState state;
  ShortString text;
  // No log byte from the line at which the reader was last asked up to
  // noFragmentBefore is fragment A's first byte (the reader's buffer holds
  // one there, or ends there). A line whose text ends before it cannot be a
  // closing line and is not searched; a line whose text reaches it (also one
  // that starts past it) is searched, and the reader is asked again before
  // the next line. An empty fragment A is never looked for: it makes no line
  // a closing line.
  const std::string_view fragmentA = ShortStringView(texts.closeFragmentA);
  uint64_t noFragmentBefore = 0;
  bool askAgain = !fragmentA.empty();
  // A line can be an opening line only when a marker is empty or byte 16 of
  // the line is the first byte of a marker; most lines are neither opening
  // nor possibly closing lines and are not examined. (With an empty marker
  // every line is examined, so that one past 4 GiB ends the run with 201.)
  const std::string_view markerA = ShortStringView(texts.openMarkerA);
  const std::string_view markerB = ShortStringView(texts.openMarkerB);
  const bool everyLineMayOpen = markerA.empty() || markerB.empty();
  const char markerAStart = markerA.empty() ? 0 : markerA[0];
  const char markerBStart = markerB.empty() ? 0 : markerB[0];
  while (!AtLogEnd(reader)) {
    if (askAgain) noFragmentBefore = NextLogOffsetOf(reader, fragmentA[0]);
    const uint64_t offset = ReadLogLine(reader, text);
    const bool mayHoldFragmentA = !fragmentA.empty() && offset + text.length > noFragmentBefore;
    askAgain = mayHoldFragmentA;
    const bool mayOpen = everyLineMayOpen || (text.length > OpenMarkerColumn &&
                                              (text.bytes[OpenMarkerColumn] == markerAStart ||
                                               text.bytes[OpenMarkerColumn] == markerBStart));
    if (mayOpen || mayHoldFragmentA)
      ExamineCandidateLine(state, list, texts, text, offset, mayHoldFragmentA);
  }
  ReleaseLogBuffer(reader);
  return list;
}
