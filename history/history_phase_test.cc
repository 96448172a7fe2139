// Tests of the history phase: the matching of history records against log
// records in a chunk, the chunk loop over real files (chunk boundaries, the
// trailing partial record, no write after a read of 0 bytes) and the
// signature check.
#include "history/history_phase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "history/history_record.h"
#include "platform/platform.h"
#include "tests/memory_host.h"
#include "tests/scratch_directory.h"

namespace {

// A time span as (startTime, duration).
using Span = std::pair<int32_t, int32_t>;

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Whole records with the given spans, then `trailing` bytes; every other byte
// holds a pattern, so that a stray write shows.
Bytes RecordBytes(const std::vector<Span>& spans, size_t trailing) {
  Bytes bytes(spans.size() * HistoryRecordSize + trailing);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t k = 0; k < spans.size(); ++k) {
    Put32(bytes, k * HistoryRecordSize + 8, static_cast<uint32_t>(spans[k].first));
    Put32(bytes, k * HistoryRecordSize + 12, static_cast<uint32_t>(spans[k].second));
  }
  return bytes;
}

// The offsets given to log record j; every byte differs, so a wrong byte
// order shows.
uint32_t OpenOffsetOf(size_t j) {
  return 0x11223300u + static_cast<uint32_t>(j);
}
uint32_t CloseOffsetOf(size_t j) {
  return 0x44556600u + static_cast<uint32_t>(j);
}

// `bytes` with record k (starting at `base`) holding the offsets of log record j.
void ExpectOffsets(Bytes& bytes, size_t base, size_t k, size_t j) {
  Put32(bytes, base + k * HistoryRecordSize + 28, OpenOffsetOf(j));
  Put32(bytes, base + k * HistoryRecordSize + 32, CloseOffsetOf(j));
}

LogRecordList ListOf(const std::vector<Span>& spans) {
  LogRecordList list;
  StartLogRecordList(list);
  for (size_t j = 0; j < spans.size(); ++j) {
    AppendLogRecord(list,
                    LogRecord{OpenOffsetOf(j), CloseOffsetOf(j), spans[j].first, spans[j].second});
  }
  return list;
}

// The index of the first byte where two images differ, or -1 when they are
// equal; a length difference counts at the shorter length.
long FirstDifference(const Bytes& a, const Bytes& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

TEST(HistoryPhase, MatchHistoryChunk) {
  struct Case {
    const char* id;
    std::vector<Span> history;
    std::vector<Span> log;
    std::vector<int> takes;  // per history record: the log record it ends up with, or -1
    int32_t matched;
    int32_t consumed;  // log records the cursor has passed at the end
  };
  std::vector<Span> fortyInOne;
  for (int32_t j = 0; j < 40; ++j) fortyInOne.emplace_back(j * 10, 1);
  const Case cases[] = {
      {"noOverlap", {{1000, 100}}, {{800, 100}, {1200, 5}}, {-1}, 0, 1},
      {"logOverTwoHistory", {{1000, 100}, {1100, 100}}, {{1050, 100}}, {0, -1}, 1, 1},
      {"twoLogsOneHistory", {{1000, 100}}, {{1000, 10}, {1050, 10}}, {1}, 2, 2},
      {"oneSecondShort", {{1000, 100}, {900, 500}}, {{900, 99}}, {-1, -1}, 0, 1},
      {"endsAtStart", {{1000, 100}}, {{900, 100}}, {0}, 1, 1},
      {"startsAtEnd", {{1000, 100}, {1100, 100}}, {{1100, 0}}, {0, -1}, 1, 1},
      {"startsAfterEnd", {{1000, 100}, {1100, 100}}, {{1101, 0}}, {-1, 0}, 1, 1},
      {"outOfOrderHistory", {{2000, 100}, {1000, 100}}, {{1050, 10}}, {-1, -1}, 0, 1},
      {"negativeDuration", {{1000, -10}, {1000, 100}}, {{995, 100}}, {-1, 0}, 1, 1},
      {"historyEndWraps", {{2147483600, 100}, {2147483600, 47}}, {{2147483610, 5}}, {-1, 0}, 1, 1},
      {"logEndWraps", {{2147483500, 10}}, {{2147483000, 1000}}, {-1}, 0, 1},
      {"signedCompare", {{-100, 50}}, {{5, 10}}, {-1}, 0, 0},
      {"logExhausted", {{1000, 100}, {2000, 100}, {3000, 100}}, {{1000, 5}}, {0, -1, -1}, 1, 1},
      {"acrossLogBlocks", {{0, 1000}, {5000, 10}}, fortyInOne, {39, -1}, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Bytes chunk = RecordBytes(c.history, 0);
    Bytes expected = chunk;
    for (size_t k = 0; k < c.takes.size(); ++k) {
      if (c.takes[k] >= 0) ExpectOffsets(expected, 0, k, c.takes[k]);
    }
    LogRecordList list = ListOf(c.log);
    LogCursor cursor = StartLogCursor(list);
    HistoryCounts counts;
    MatchHistoryChunk(chunk.data(), chunk.size(), cursor, counts);
    EXPECT_EQ(FirstDifference(chunk, expected), -1);
    EXPECT_EQ(counts.historyRecordCount, static_cast<int32_t>(c.history.size()));
    EXPECT_EQ(counts.matchedCount, c.matched);
    EXPECT_EQ(cursor.index, c.consumed);
    ReleaseLogRecordList(list);
  }
}

TEST(HistoryPhase, MatchHistoryChunkTakesWholeRecordsOnly) {
  // The third record would match, but only 99 of its bytes are in the chunk.
  Bytes chunk = RecordBytes({{1000, 10}, {2000, 10}, {3000, 10}}, 0);
  const Bytes before = chunk;
  LogRecordList list = ListOf({{3000, 5}});
  LogCursor cursor = StartLogCursor(list);
  HistoryCounts counts{5, 7};
  MatchHistoryChunk(chunk.data(), 299, cursor, counts);
  EXPECT_EQ(FirstDifference(chunk, before), -1);
  EXPECT_EQ(counts.historyRecordCount, 7);  // counts add up across chunks
  EXPECT_EQ(counts.matchedCount, 7);
  EXPECT_EQ(cursor.index, 0);
  ReleaseLogRecordList(list);
}

// A history file in a scratch directory, reached through the memory host,
// which notes every call.
class HistoryFile : public testing::Test {
 protected:
  void Write(const Bytes& bytes) { WriteBytes(path_, std::string(bytes.begin(), bytes.end())); }

  Bytes Read() {
    const std::string bytes = ReadBytes(path_);
    return Bytes(bytes.begin(), bytes.end());
  }

  const std::string path_ = MakeScratchDirectory() + "/history";
  MemoryHostGuard host_;
};

TEST_F(HistoryFile, AdjustHistoryChunks) {
  // History record k spans 1000k to 1000k + 500; a log record at
  // 1000k + 100 matches record k alone. The last log record lies after every
  // history record and is never consumed.
  struct Case {
    const char* id;
    size_t records;
    size_t trailing;
    std::vector<size_t> matchedRecords;
    size_t writes;
  };
  const Case cases[] = {
      {"signatureOnly", 0, 0, {}, 0},
      {"partialRecordOnly", 0, 50, {}, 1},
      {"threeAndTrailing", 3, 37, {2}, 1},
      {"oneFullChunk", 300, 0, {0, 150, 299}, 1},
      {"oneMoreRecord", 301, 0, {299, 300}, 2},
      {"twoFullChunks", 600, 0, {0, 299, 300, 599}, 2},
      {"twoChunksAndTrailing", 350, 99, {349}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<Span> history;
    for (size_t k = 0; k < c.records; ++k)
      history.emplace_back(static_cast<int32_t>(1000 * k), 500);
    std::vector<Span> log;
    for (size_t k : c.matchedRecords) log.emplace_back(static_cast<int32_t>(1000 * k + 100), 10);
    log.emplace_back(INT32_MAX, 0);

    Bytes image = {0xF1, 0x00};
    Bytes records = RecordBytes(history, c.trailing);
    image.insert(image.end(), records.begin(), records.end());
    Write(image);
    Bytes expected = image;
    for (size_t j = 0; j < c.matchedRecords.size(); ++j)
      ExpectOffsets(expected, 2, c.matchedRecords[j], j);

    InstallMemoryHost();
    DefaultOpenMode = 0x42;
    PlatformFile file;
    BindFile(file, path_);
    OpenForUpdate(file);
    CheckHistorySignature(file);
    const int handle = file.handle;
    LogRecordList list = ListOf(log);
    Bytes chunk(HistoryChunkSize);
    HistoryCounts counts = AdjustHistory(file, chunk.data(), list);
    CloseFile(file);

    EXPECT_EQ(counts.historyRecordCount, static_cast<int32_t>(c.records));
    EXPECT_EQ(counts.matchedCount, static_cast<int32_t>(c.matchedRecords.size()));
    EXPECT_EQ(NotedHostCalls(HostCall::Write, handle).size(), c.writes);
    Bytes after = Read();
    EXPECT_EQ(after.size(), image.size());
    EXPECT_EQ(FirstDifference(after, expected), -1);
    ReleaseLogRecordList(list);
  }
}

TEST_F(HistoryFile, RunHistoryPhaseOpensForUpdateAndPatches) {
  // The log's open left read-only deny-none; the phase turns it into read
  // and write before the open, or the write-back would fail.
  Bytes image = {0xF1, 0x00};
  Bytes records = RecordBytes({{1000, 100}, {2000, 100}}, 10);
  image.insert(image.end(), records.begin(), records.end());
  Write(image);
  Bytes expected = image;
  ExpectOffsets(expected, 2, 1, 0);
  DefaultOpenMode = 0x40;
  LogRecordList list = ListOf({{2050, 0}});
  HistoryCounts counts = RunHistoryPhase(path_, list);
  EXPECT_EQ(counts.historyRecordCount, 2);
  EXPECT_EQ(counts.matchedCount, 1);
  EXPECT_EQ(FirstDifference(Read(), expected), -1);
  ReleaseLogRecordList(list);
}

using HistoryFileDeathTest = HistoryFile;

TEST_F(HistoryFileDeathTest, SignatureAndOpenFailures) {
  struct Case {
    const char* id;
    Bytes bytes;
    int status;
  };
  const Case cases[] = {
      {"empty", {}, 100},
      {"oneByte", {0xF1}, 100},
      {"secondByteSet", {0xF1, 0x01}, 10},
      {"bigEndian", {0x00, 0xF1}, 10},
      {"zeroWord", {0x00, 0x00, 0xF1, 0x00}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Write(c.bytes);
    EXPECT_EXIT(
        {
          DefaultOpenMode = 0x40;
          LogRecordList list = ListOf({{0, 1}});
          RunHistoryPhase(path_, list);
        },
        testing::ExitedWithCode(c.status), "");
    EXPECT_EQ(FirstDifference(Read(), c.bytes), -1);
  }
  EXPECT_EXIT(
      {
        LogRecordList list = ListOf({{0, 1}});
        RunHistoryPhase(path_ + ".missing", list);
      },
      testing::ExitedWithCode(2), "");
}

}  // namespace
