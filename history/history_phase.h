// The history phase: walks the history file once in 30000-byte chunks and the
// log record list once, patches every history record that a log record
// overlaps and writes every chunk back in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "logscan/log_record_list.h"
#include "platform/platform.h"

constexpr size_t HistoryChunkSize = 30000;

struct HistoryCounts {
  int32_t historyRecordCount = 0;  // whole history records processed
  int32_t matchedCount = 0;        // (history record, log record) matches
};

// Matches the whole records of one chunk of `byteCount` bytes against the log
// records from `cursor` on, patching matched records and adding to `counts`.
void MatchHistoryChunk(uint8_t* chunk, size_t byteCount, LogCursor& cursor, HistoryCounts& counts);

// The chunk loop over a history file positioned at byte 2.
HistoryCounts AdjustHistory(PlatformFile& file, uint8_t* chunk, const LogRecordList& list);

// Runs the phase: chunk, bind, open mode, phase line, open, signature, pass,
// and the flush of what the pass wrote.
HistoryCounts RunHistoryPhase(const std::string& historyFileName, const LogRecordList& list);
