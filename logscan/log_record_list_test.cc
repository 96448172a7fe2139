// Tests of the log record list: its blocks of 32, the forward cursor, and the
// end of the run when a block cannot be had.
#include "logscan/log_record_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "tests/memory_host.h"

namespace {

// A record as (openOffset, closeOffset, startTime, duration).
using Record = std::tuple<uint32_t, uint32_t, EpochSeconds, int32_t>;

TEST(LogRecordList, BlocksOf32AndCursor) {
  for (int32_t count : {31, 32, 33, 65}) {
    SCOPED_TRACE(count);
    LogRecordList list;
    StartLogRecordList(list);
    std::vector<Record> appended;
    for (int32_t k = 0; k < count; ++k) {
      LogRecord r{static_cast<uint32_t>(k), static_cast<uint32_t>(k + 1000), k * 7, -k};
      AppendLogRecord(list, r);
      appended.emplace_back(r.openOffset, r.closeOffset, r.startTime, r.duration);
    }
    EXPECT_EQ(list.recordCount, count);

    // count div 32 full blocks, each linked to the next, then the block that
    // receives the next record (empty after a multiple of 32).
    const LogRecordBlock* block = list.firstBlock;
    for (int32_t full = 0; full < count / LogRecordBlockSize; ++full) {
      for (int32_t slot = 0; slot < LogRecordBlockSize; ++slot) {
        EXPECT_EQ(block->records[slot].openOffset,
                  static_cast<uint32_t>(full * LogRecordBlockSize + slot));
      }
      block = block->next;
    }
    EXPECT_EQ(block, list.currentBlock);
    for (int32_t slot = 0; slot < count % LogRecordBlockSize; ++slot) {
      EXPECT_EQ(block->records[slot].openOffset,
                static_cast<uint32_t>(count - count % LogRecordBlockSize + slot));
    }

    // The cursor walks every record once and ends in the current block.
    LogCursor cursor = StartLogCursor(list);
    std::vector<Record> walked;
    for (; !LogCursorAtEnd(cursor); AdvanceLogCursor(cursor)) {
      const LogRecord& r = LogCursorRecord(cursor);
      walked.emplace_back(r.openOffset, r.closeOffset, r.startTime, r.duration);
    }
    EXPECT_EQ(walked, appended);
    EXPECT_EQ(cursor.index, count);
    EXPECT_EQ(cursor.block, list.currentBlock);
    ReleaseLogRecordList(list);
  }
}

TEST(LogRecordListDeathTest, BlockRefusedEndsRunWith203) {
  MemoryHostGuard host;
  // The first block is taken at the start; the second as soon as the 32nd
  // record fills the first, before any 33rd record exists.
  struct Case {
    const char* id;
    int blocksGranted;
    int32_t appends;
  };
  const Case cases[] = {{"firstBlock", 0, 0}, {"blockAfter32nd", 1, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EXIT(
        {
          FailHostCall(HostCall::Malloc, static_cast<uint32_t>(c.blocksGranted) + 1);
          LogRecordList list;
          StartLogRecordList(list);
          for (int32_t k = 0; k < c.appends; ++k) AppendLogRecord(list, LogRecord{});
        },
        testing::ExitedWithCode(203), "");
  }
  // One record short of the 32nd needs no second block.
  FailHostCall(HostCall::Malloc, 2);
  LogRecordList list;
  StartLogRecordList(list);
  for (int32_t k = 0; k < 31; ++k) AppendLogRecord(list, LogRecord{});
  EXPECT_EQ(list.recordCount, 31);
  ReleaseLogRecordList(list);
}

}  // namespace
