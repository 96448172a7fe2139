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

// Offers the history record of `span` the log records from `cursor` on: each
// one that starts no later than the record's end is consumed, and
// `onMatch(log, index)` is called for each of those that match, in log order,
// with the log record and its index in the list. The first log record that
// starts after the end is left under the cursor for the next history record.
template <typename OnMatch>
inline void MatchHistoryRecord(const HistorySpan& span, LogCursor& cursor, OnMatch&& onMatch) {
  while (!LogCursorAtEnd(cursor)) {
    const LogRecord& log = LogCursorRecord(cursor);
    if (log.startTime > span.end) break;
    if (WrappingSum(log.startTime, log.duration) >= span.start) onMatch(log, cursor.index);
    AdvanceLogCursor(cursor);
  }
}
