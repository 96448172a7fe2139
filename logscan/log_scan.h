// The log scan's examination of a line: whether it is an opening line (a
// marker at byte 16) or a closing line (fragment B first after fragment A's
// first occurrence), and the record that a closing line appends, paired with
// the most recent opening line. The loop that runs it over a log is
// logscan/scan_loop.h.
#pragma once

#include <cstddef>
#include <cstdint>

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

// 0-based index of byte 16, the only place an opening marker is looked for;
// bytes 1 to 15 hold the timestamp and the byte after it.
constexpr size_t OpenMarkerColumn = 15;

// What the scan remembers across lines: the most recent opening line.
struct LogScanState {
  uint32_t lastOpenOffset = 0;
  EpochSeconds lastOpenTime = 0;
};

// Examines one line: notes it when it is an opening line and appends a record
// when it is a closing line. An opening or closing line at offset 2^32 or
// later ends the run with 201.
void ExamineLogLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                    const ShortString& text, uint64_t offset);

// ExamineLogLine, told whether the text can hold fragment A's first byte: a
// text that cannot is no closing line and is not searched.
void ExamineCandidateLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                          const ShortString& text, uint64_t offset, bool mayHoldFragmentA);
