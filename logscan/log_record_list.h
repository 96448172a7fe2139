// The log record list: one record per closing line, stored 32 to a block in
// blocks that are never moved or given back, read once front to back.
#pragma once

#include <cstdint>

#include "logscan/timestamp.h"

struct LogRecord {
  uint32_t openOffset;     // offset of the paired opening line; 0 when none came before
  uint32_t closeOffset;    // offset of the closing line
  EpochSeconds startTime;  // time of the paired opening line; 0 when none or undecodable
  int32_t duration;        // closing time minus startTime, wrapping
};

constexpr int32_t LogRecordBlockSize = 32;

struct LogRecordBlock {
  LogRecord records[LogRecordBlockSize];
  LogRecordBlock* next;  // set when the 32nd slot is filled; never read before
};

struct LogRecordList {
  LogRecordBlock* firstBlock = nullptr;
  LogRecordBlock* currentBlock = nullptr;  // the block that receives the next record
  int32_t recordCount = 0;
};

// Obtains the first block (203 when it cannot be had); the list is empty.
void StartLogRecordList(LogRecordList& list);

// Appends a record; a new block is obtained as soon as a block is full.
void AppendLogRecord(LogRecordList& list, const LogRecord& record);

// Gives every block of the list back; the list is then empty and must be
// started again before use. For lists that are made and dropped before the
// process ends (a program's own list lives until then).
void ReleaseLogRecordList(LogRecordList& list);

// A forward cursor over a list.
struct LogCursor {
  const LogRecordBlock* block;
  int32_t index;        // number of records already passed
  int32_t recordCount;  // the list's count; the cursor never reaches past it
};

LogCursor StartLogCursor(const LogRecordList& list);

// True when every record has been passed.
inline bool LogCursorAtEnd(const LogCursor& cursor) {
  return cursor.index >= cursor.recordCount;
}

// The record under the cursor; only when not at the end.
inline const LogRecord& LogCursorRecord(const LogCursor& cursor) {
  return cursor.block->records[cursor.index % LogRecordBlockSize];
}

// Moves past the record under the cursor, into the next block after the 32nd.
void AdvanceLogCursor(LogCursor& cursor);
