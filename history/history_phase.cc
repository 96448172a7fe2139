// The history phase: one pass over the history file in 30000-byte chunks, in
// step with one pass over the log record list, writing every chunk back to
// the place it was read from.
#include "history/history_phase.h"

#include "history/history_match.h"
#include "history/history_record.h"
#include "platform/end_path.h"

namespace {

// The history chunk and the history file: taken and opened by the phase and
// kept to the process end; the chunk is never given back, the file never
// closed.
uint8_t* historyChunk = nullptr;
PlatformFile historyFile;

}  // namespace

// Every match overwrites the record's offsets, so a record keeps those of its
// last match in log order.
void MatchHistoryChunk(uint8_t* chunk, size_t byteCount, LogCursor& cursor, HistoryCounts& counts) {
  size_t wholeRecords = byteCount / HistoryRecordSize;
  for (size_t k = 0; k < wholeRecords; ++k) {
    const HistorySpan span = MakeHistorySpan(HistoryStartTime(chunk, k), HistoryDuration(chunk, k));
    MatchHistoryRecord(span, cursor, [&](const LogRecord& log, int32_t) {
      SetHistoryOffsets(chunk, k, log.openOffset, log.closeOffset);
      counts.matchedCount += 1;
    });
  }
  // Done once per chunk in unsigned arithmetic: a file of 2^31 records or more
  // wraps the 32-bit count instead of overflowing it.
  counts.historyRecordCount =
      static_cast<int32_t>(static_cast<uint32_t>(counts.historyRecordCount) + wholeRecords);
}

// Every chunk but the last is full, so every chunk starts at a record boundary
// and no record is split. The last chunk is written back whole, its trailing
// partial record included; a final read of 0 bytes writes nothing.
HistoryCounts AdjustHistory(PlatformFile& file, uint8_t* chunk, const LogRecordList& list) {
  HistoryCounts counts;
  LogCursor cursor = StartLogCursor(list);
  size_t byteCount;
  do {
    byteCount = ReadBlock(file, chunk, HistoryChunkSize);
    MatchHistoryChunk(chunk, byteCount, cursor, counts);
    MoveFilePosition(file, FilePosition(file) - byteCount);
    WriteExact(file, chunk, byteCount);
  } while (byteCount == HistoryChunkSize);
  return counts;
}

HistoryCounts RunHistoryPhase(const std::string& historyFileName, const LogRecordList& list) {
  historyChunk = static_cast<uint8_t*>(GetMemoryBlock(HistoryChunkSize));
  BindFile(historyFile, historyFileName);
  PrepareUpdateMode();
  WriteConsoleLine("\xFB Analysing and writing history file");
  CurrentFileName = historyFileName;
  OpenForUpdate(historyFile);
  CheckHistorySignature(historyFile);
  const HistoryCounts counts = AdjustHistory(historyFile, historyChunk, list);
  FlushFile(historyFile);
  return counts;
}
