// Test support: gives a log record list's blocks back, so that tests building
// many lists leave nothing behind for the leak checker.
#pragma once

#include "logscan/log_record_list.h"
#include "platform/platform.h"

// Gives every block of a list back; `next` of the last block is never read.
inline void ReleaseList(LogRecordList& list) {
  LogRecordBlock* block = list.firstBlock;
  for (int32_t later = list.recordCount / LogRecordBlockSize;; --later) {
    LogRecordBlock* next = later > 0 ? block->next : nullptr;
    ReleaseMemoryBlock(block);
    if (next == nullptr) return;
    block = next;
  }
}
