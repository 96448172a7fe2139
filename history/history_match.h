// The matching rule, one history record at a time, shared by the history
// phase and the dry run of brel-inspect: a log record is offered to a history
// record when it starts no later than the history record's end, and it is
// consumed then, matched or not; it matches when its own end is not before the
// history record's start. Header only, so that the matching pass compiles it
// inline.
#pragma once

#include <cstdint>

#include "logscan/log_record_list.h"

// a + b modulo 2^32, read as a signed number.
inline int32_t WrappingSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A history record's time span: its start, and its start plus its duration,
// wrapped.
struct HistorySpan {
  EpochSeconds start;
  EpochSeconds end;
};

inline HistorySpan MakeHistorySpan(EpochSeconds start, int32_t duration) {
  return {start, WrappingSum(start, duration)};
}

// Consumes the log records offered to the history record of `span`, from
// `cursor` on, up to and including the next one that matches, and returns
// that one; null when the record takes no more (the next log record starts
// after the record's end, or every log record is consumed). The cursor then
// stands just past the returned record, at index cursor.index - 1. A record
// that starts after the end is left for the next history record.
inline const LogRecord* TakeNextMatch(const HistorySpan& span, LogCursor& cursor) {
  while (!LogCursorAtEnd(cursor)) {
    const LogRecord& log = LogCursorRecord(cursor);
    if (log.startTime > span.end) return nullptr;
    AdvanceLogCursor(cursor);
    if (WrappingSum(log.startTime, log.duration) >= span.start) return &log;
  }
  return nullptr;
}
