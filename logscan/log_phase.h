// The log phase: reads the log once through the program's line reader,
// recognises opening and closing lines and builds the log record list.
#pragma once

#include <cstdint>
#include <string>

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

// Examines one line: notes it when it is an opening line and appends a record
// when it is a closing line. An opening or closing line at offset 2^32 or
// later ends the run with 201.
void ExamineLogLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                    const ShortString& text, uint64_t offset);

// Runs the phase over the named log; ends the run with 9 when no record was
// built.
LogRecordList RunLogPhase(const std::string& logFileName, const LogScanTexts& texts);
