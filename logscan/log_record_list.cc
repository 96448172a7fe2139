// The log record list: records appended 32 to a block from the heap, blocks
// chained through `next` and never moved or given back, read by a forward
// cursor.
#include "logscan/log_record_list.h"

#include "platform/platform.h"

namespace {

// A fresh block from the heap; its slots and `next` are filled later.
LogRecordBlock* NewLogRecordBlock() {
  return static_cast<LogRecordBlock*>(GetMemoryBlock(sizeof(LogRecordBlock)));
}

}  // namespace

void StartLogRecordList(LogRecordList& list) {
  list.firstBlock = NewLogRecordBlock();
  list.currentBlock = list.firstBlock;
  list.recordCount = 0;
}

// The next block is taken as soon as a block is full, before it is known
// whether another record follows: after 32 * k records there are k + 1 blocks
// and the last is empty. The signed count cannot overflow: a closing line
// lies below offset 2^32 and spans at least 3 bytes (two fragment starts and
// its line end), so fewer than 2^31 records can arise.
void AppendLogRecord(LogRecordList& list, const LogRecord& record) {
  list.currentBlock->records[list.recordCount % LogRecordBlockSize] = record;
  list.recordCount += 1;
  if (list.recordCount % LogRecordBlockSize == 0) {
    LogRecordBlock* block = NewLogRecordBlock();
    list.currentBlock->next = block;
    list.currentBlock = block;
  }
}

// `next` of the last block is never read: it is set only once the block is
// full, and the last block never is.
void ReleaseLogRecordList(LogRecordList& list) {
  LogRecordBlock* block = list.firstBlock;
  for (int32_t later = list.recordCount / LogRecordBlockSize;; --later) {
    LogRecordBlock* next = later > 0 ? block->next : nullptr;
    ReleaseMemoryBlock(block);
    if (next == nullptr) break;
    block = next;
  }
  list = LogRecordList{};
}

LogCursor StartLogCursor(const LogRecordList& list) {
  return LogCursor{list.firstBlock, 0, list.recordCount};
}

void AdvanceLogCursor(LogCursor& cursor) {
  cursor.index += 1;
  if (cursor.index % LogRecordBlockSize == 0) cursor.block = cursor.block->next;
}
