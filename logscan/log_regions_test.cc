// Tests of the split log pass: on random logs built to stress the seams of
// the regions (lines and CR LF pairs across region and block ends, lines
// longer than a region, regions without an opening line, a 0x1A anywhere,
// read errors, offsets near 2^32 in sparse files), ScanLog gives the records
// of the one-core pass in their order, or ends the run with its status, for
// both readers and from 2 to many regions. Each scan runs in a child process,
// so that a run that ends shows its status.
#include "logscan/log_regions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "logscan/block_line_reader.h"
#include "logscan/log_passes.h"
#include "logscan/text_line_reader.h"
#include "platform/posix_host_calls.h"
#include "tests/line_source_testing.h"
#include "tests/log_scan_testing.h"

namespace {

constexpr size_t B = LogBufferSize;

// What a scan gave: the status the child ended with (0 after ScanLog
// returned) and, after a return, the records.
struct ScanOutcome {
  int status;
  std::vector<LogRecord> records;
};

bool SameOutcome(const ScanOutcome& a, const ScanOutcome& b) {
  auto fields = [](const LogRecord& r) {
    return std::tie(r.openOffset, r.closeOffset, r.startTime, r.duration);
  };
  if (a.status != b.status || a.records.size() != b.records.size()) return false;
  for (size_t i = 0; i < a.records.size(); ++i)
    if (fields(a.records[i]) != fields(b.records[i])) return false;
  return true;
}

std::string Describe(const ScanOutcome& outcome) {
  return "status " + std::to_string(outcome.status) + ", " +
         std::to_string(outcome.records.size()) + " records";
}

// A clock fixed at 2026-05-01 12:00 UTC, which any thread may ask.
time_t FixedTime(time_t* now) {
  const time_t fixed = 1777636800;
  if (now != nullptr) *now = fixed;
  return fixed;
}

// A clock that passes midnight into 2027-01-01 (local time) while a scan
// asks it: the first call gives 23:59:58 on 2026-12-31, and each call one
// second later. Any thread may ask it.
std::atomic<time_t> crossingNow = 0;

time_t ClockCrossingNewYear(time_t* now) {
  const time_t value = crossingNow++;
  if (now != nullptr) *now = value;
  return value;
}

void StartClockBeforeNewYear() {
  struct tm local = {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 58;
  local.tm_isdst = -1;
  crossingNow = std::mktime(&local);
}

// The same clock standing still at its first second.
time_t ClockStandingBeforeNewYear(time_t* now) {
  StartClockBeforeNewYear();
  return ClockCrossingNewYear(now);
}

// The block whose reads fail with EIO, and the host reads that fail there:
// every read or positioned read of the log that touches a byte of it.
uint64_t failingBlock = UINT64_MAX;

bool TouchesFailingBlock(uint64_t at, size_t count) {
  return count > 0 && at / B <= failingBlock && (at + count - 1) / B >= failingBlock;
}

ssize_t ReadFailingAtBlock(int fd, void* buffer, size_t count) {
  const off_t at = RealHostCalls.lseek(fd, 0, SEEK_CUR);
  if (at >= 0 && TouchesFailingBlock(static_cast<uint64_t>(at), count)) {
    errno = EIO;
    return -1;
  }
  return RealHostCalls.read(fd, buffer, count);
}

ssize_t PreadFailingAtBlock(int fd, void* buffer, size_t count, off_t offset) {
  if (TouchesFailingBlock(static_cast<uint64_t>(offset), count)) {
    errno = EIO;
    return -1;
  }
  return RealHostCalls.pread(fd, buffer, count, offset);
}

// The number of blocks of 16 KiB or more that the heap still gives, for a
// run short of memory: none once it has fallen to 0.
long bigBlocksLeft = 0;

void* MallocRefusingBigBlocks(size_t size) {
  if (size >= 16384 && bigBlocksLeft-- <= 0) return nullptr;
  return RealHostCalls.malloc(size);
}

// Scans the named log through a Reader in a child process, cut into
// `regions` regions of at least one block (1: the one-core pass), with the
// reads of `failing` failing when it is not UINT64_MAX, with the clock
// `clock`, and, when `bigBlocks` is not negative, with a heap that gives only
// that many blocks of 16 KiB or more once the reader's buffer is taken.
template <LineSource Reader>
ScanOutcome ScanInChild(const std::string& name, const LogScanTexts& texts, size_t regions,
                        uint64_t failing = UINT64_MAX, time_t (*clock)(time_t*) = FixedTime,
                        long bigBlocks = -1) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {-1, {}};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    SplitShape = {regions, 64, 1};
    Host.time = clock;
    failingBlock = failing;
    if (failing != UINT64_MAX) {
      Host.read = ReadFailingAtBlock;
      Host.pread = PreadFailingAtBlock;
    }
    Reader reader;
    PrepareLog(reader, name);
    if (bigBlocks >= 0) {
      bigBlocksLeft = bigBlocks;
      Host.malloc = MallocRefusingBigBlocks;
    }
    OpenLog(reader);
    LogRecordList list = ScanLog(reader, texts, GetCurrentDate());
    for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
      const LogRecord& record = LogCursorRecord(c);
      if (write(pipeEnds[1], &record, sizeof record) != sizeof record) _exit(125);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  ScanOutcome outcome{-1, {}};
  LogRecord record;
  ssize_t got;
  while ((got = read(pipeEnds[0], &record, sizeof record)) == sizeof record)
    outcome.records.push_back(record);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// The outcome of the reference pass (every line that a Reader delivers
// examined) for the named log, on the fixed clock: the records that the
// filter, which passes lines over, and the scan must give too.
template <LineSource Reader>
ScanOutcome ExamineEveryLine(const std::string& name, const LogScanTexts& texts) {
  Host.time = FixedTime;
  Reader reader;
  PrepareLog(reader, name);
  OpenLog(reader);
  LogRecordList list = ScanLogByReference(reader, texts, GetCurrentDate());
  CloseFile(reader.logFile);
  Host = RealHostCalls;
  ScanOutcome outcome{0, {}};
  for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c))
    outcome.records.push_back(LogCursorRecord(c));
  ReleaseLogRecordList(list);
  return outcome;
}

// Expects every region count of `regionCounts` to give the one-core pass's
// outcome for the log, and with `examineEveryLine` that outcome to be that
// of examining every line; returns the number of scans compared.
template <LineSource Reader>
int ExpectSplitGivesTheOneCoreOutcome(const std::string& name, const LogScanTexts& texts,
                                      const std::vector<size_t>& regionCounts,
                                      uint64_t failing = UINT64_MAX,
                                      bool examineEveryLine = false) {
  const ScanOutcome oneCore = ScanInChild<Reader>(name, texts, 1, failing);
  EXPECT_GE(oneCore.status, 0);
  if (examineEveryLine) {
    const ScanOutcome everyLine = ExamineEveryLine<Reader>(name, texts);
    EXPECT_TRUE(SameOutcome(oneCore, everyLine))
        << "one core: " << Describe(oneCore) << "; every line: " << Describe(everyLine);
  }
  int compared = 0;
  for (size_t regions : regionCounts) {
    const ScanOutcome split = ScanInChild<Reader>(name, texts, regions, failing);
    EXPECT_TRUE(SameOutcome(split, oneCore))
        << regions << " regions: " << Describe(split) << "; one core: " << Describe(oneCore);
    ++compared;
  }
  return compared;
}

TEST(LogRegions, CountsRegionsFromTheShape) {
  const LogSplitShape kept = SplitShape;
  PlatformFile log;
  log.regular = true;
  log.sizeAtOpen = 10 * B + 7;
  SplitShape = {4, 16, 1};
  EXPECT_EQ(CountLogRegions(log), 4u);
  SplitShape = {40, 16, 1};
  EXPECT_EQ(CountLogRegions(log), 10u) << "no region is shorter than a block";
  SplitShape = {4, 3, 1};
  EXPECT_EQ(CountLogRegions(log), 3u) << "at most maxRegions";
  SplitShape = {4, 16, 3};
  EXPECT_EQ(CountLogRegions(log), 3u) << "regions of at least minRegionBlocks";
  SplitShape = {4, 16, 16};
  EXPECT_EQ(CountLogRegions(log), 1u) << "a small log keeps the one-core pass";
  log.regular = false;
  SplitShape = {4, 16, 1};
  EXPECT_EQ(CountLogRegions(log), 1u) << "a pipe keeps the one-core pass";
  SplitShape = kept;
}

TEST(LogRegions, RegionsAreWholeBlocksCoveringTheLog) {
  PlatformFile log;
  log.regular = true;
  log.sizeAtOpen = 10 * B + 7;
  std::vector<LogRegion> regions;
  ASSERT_TRUE(StartLogRegions(log, 4, regions));
  ASSERT_EQ(regions.size(), 4u);
  EXPECT_EQ(regions[0].start, 0u);
  for (size_t i = 0; i + 1 < regions.size(); ++i) {
    EXPECT_EQ(regions[i].limit % B, 0u);
    EXPECT_GT(regions[i].limit, regions[i].start);
    EXPECT_EQ(regions[i + 1].start, regions[i].limit);
  }
  EXPECT_EQ(regions.back().limit, UINT64_MAX) << "the last region reads to the log's end";
  LogRecordList list;
  StartLogRecordList(list);
  JoinLogRegions(regions, list);
  EXPECT_EQ(list.recordCount, 0);
  ReleaseLogRecordList(list);
}

// The main table of cases: seam logs of 4 to 13 blocks, both readers, the
// one-core pass against examining every line, and the split pass against
// the one-core pass, with the usual texts, an empty marker (every line opens), and one-letter
// fragments that make nearly every line a closing line (so that the regions run out of room and are
// given more); 2 to 33 regions.
TEST(LogRegions, SplitPassEqualsTheOneCorePassOnSeamLogs) {
  const struct {
    const char* id;
    LogScanTexts texts;
  } textSets[] = {
      {"usual", UsualTexts},
      {"emptyMarker", ScanTexts("", "Call started", "closed", "after")},
      {"denseClosing", ScanTexts("Session opened", "Call started", "0", ":")},
  };
  const std::vector<size_t> regionCounts = {2, 3, 4, 5, 7, 11, 16, 33};
  int compared = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const std::string log = SeamLog(seed, 3 + seed % 10, true);
    const std::string name = WriteTemporaryLog(log);
    for (const auto& set : textSets) {
      SCOPED_TRACE(std::string(set.id) + " seed " + std::to_string(seed));
      {
        SCOPED_TRACE("block line reader");
        compared += ExpectSplitGivesTheOneCoreOutcome<BlockLineReader>(
            name, set.texts, regionCounts, UINT64_MAX, true);
      }
      {
        SCOPED_TRACE("text line reader");
        compared += ExpectSplitGivesTheOneCoreOutcome<TextLineReader>(name, set.texts, regionCounts,
                                                                      UINT64_MAX, true);
      }
    }
    unlink(name.c_str());
  }
  RecordProperty("splitScansCompared", compared);
}

// On logs made to defeat the filter's search, with texts of one and two
// bytes among others, and on a realistic log, the split pass gives the
// one-core pass's records, and that the reference pass's.
TEST(LogRegions, SplitPassEqualsTheReferenceOnLogsMadeAgainstItsSearch) {
  const struct {
    const char* id;
    LogScanTexts texts;
  } textSets[] = {
      {"usual", UsualTexts},
      {"oneByte", ScanTexts("S", "L", "c", "d")},
      {"twoBytes", ScanTexts("Se", "Li", "cl", "af")},
  };
  const std::vector<size_t> regionCounts = {2, 3, 7, 16};
  for (unsigned seed = 1; seed <= 3; ++seed) {
    for (const auto& set : textSets) {
      SCOPED_TRACE(std::string(set.id) + " seed " + std::to_string(seed));
      const std::string name = WriteTemporaryLog(SearchDefeatingLog(seed, 8, set.texts, true));
      ExpectSplitGivesTheOneCoreOutcome<BlockLineReader>(name, set.texts, regionCounts, UINT64_MAX,
                                                         true);
      ExpectSplitGivesTheOneCoreOutcome<TextLineReader>(name, set.texts, regionCounts, UINT64_MAX,
                                                        true);
      unlink(name.c_str());
    }
  }
  const std::string name = WriteTemporaryLog(RealisticLog(4, 40));
  ExpectSplitGivesTheOneCoreOutcome<BlockLineReader>(name, RealisticTexts, regionCounts, UINT64_MAX,
                                                     true);
  ExpectSplitGivesTheOneCoreOutcome<TextLineReader>(name, RealisticTexts, regionCounts, UINT64_MAX,
                                                    true);
  unlink(name.c_str());
}

// On logs made to defeat the keying of the closing chances, with the texts
// they are made for, the split pass gives the one-core pass's records, and
// that the reference pass's.
TEST(LogRegions, SplitPassEqualsTheReferenceOnLogsMadeAgainstItsKeying) {
  const std::vector<size_t> regionCounts = {2, 3, 7, 16};
  for (unsigned seed = 1; seed <= 2; ++seed) {
    for (const auto& set : KeyTextSets) {
      SCOPED_TRACE(std::string(set.id) + " seed " + std::to_string(seed));
      const std::string name = WriteTemporaryLog(KeyDefeatingLog(seed, 12, set.texts, true));
      ExpectSplitGivesTheOneCoreOutcome<BlockLineReader>(name, set.texts, regionCounts, UINT64_MAX,
                                                         true);
      ExpectSplitGivesTheOneCoreOutcome<TextLineReader>(name, set.texts, regionCounts, UINT64_MAX,
                                                        true);
      unlink(name.c_str());
    }
  }
}

// A block whose reads fail ends the run with the read's error where the
// one-core pass would meet it: unless a line before it past 4 GiB, or the
// log's end before it (a 0x1A for brel-2's reader), comes first. In every
// case the status and the records are the one-core pass's.
TEST(LogRegions, ReadErrorsEndTheRunAsInTheOneCorePass) {
  const std::vector<size_t> regionCounts = {2, 3, 5, 9};
  int compared = 0;
  for (unsigned seed = 21; seed <= 24; ++seed) {
    const std::string log = SeamLog(seed, 8, true);
    const std::string name = WriteTemporaryLog(log);
    for (uint64_t block : {uint64_t{0}, uint64_t{1}, uint64_t{3}, uint64_t{4}, uint64_t{7}}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " failing block " + std::to_string(block));
      compared +=
          ExpectSplitGivesTheOneCoreOutcome<BlockLineReader>(name, UsualTexts, regionCounts, block);
      compared +=
          ExpectSplitGivesTheOneCoreOutcome<TextLineReader>(name, UsualTexts, regionCounts, block);
    }
    unlink(name.c_str());
  }
  RecordProperty("splitScansCompared", compared);
}

// With a clock that passes into a new year while a Reader's scan of the
// named log asks it, the one-core and the split pass give the records of a
// clock that stands just before the new year: every line's year comes from
// the one date taken when the scan began.
template <LineSource Reader>
void ExpectOneDateForTheWholeScan(const std::string& name) {
  const ScanOutcome still =
      ScanInChild<Reader>(name, UsualTexts, 1, UINT64_MAX, ClockStandingBeforeNewYear);
  ASSERT_EQ(still.status, 0);
  ASSERT_GT(still.records.size(), 100u);
  for (size_t regions : {size_t{1}, size_t{4}}) {
    StartClockBeforeNewYear();
    const ScanOutcome crossing =
        ScanInChild<Reader>(name, UsualTexts, regions, UINT64_MAX, ClockCrossingNewYear);
    EXPECT_TRUE(SameOutcome(crossing, still))
        << regions << " regions: " << Describe(crossing) << "; still: " << Describe(still);
  }
}

TEST(LogRegions, OneDateForTheWholeScan) {
  const std::string name = WriteTemporaryLog(SeamLog(5, 12, false));
  {
    SCOPED_TRACE("block line reader");
    ExpectOneDateForTheWholeScan<BlockLineReader>(name);
  }
  {
    SCOPED_TRACE("text line reader");
    ExpectOneDateForTheWholeScan<TextLineReader>(name);
  }
  unlink(name.c_str());
}

// Where the heap cannot give the split pass the room it needs, for as many
// regions as asked (their readers and first records) or for more records in
// a later round, the split pass runs with fewer regions or leaves the log to
// the one-core pass: the outcome is the one-core pass's, never a failure of
// its own. The one-letter fragment makes nearly every line a closing line, so
// that the regions need more room.
TEST(LogRegions, ShortOfMemoryTheSplitPassGivesWay) {
  const std::string name = WriteTemporaryLog(SeamLog(9, 40, false));
  const LogScanTexts texts = ScanTexts("Session opened", "Call started", "0", ":");
  const ScanOutcome oneCore = ScanInChild<BlockLineReader>(name, texts, 1);
  ASSERT_EQ(oneCore.status, 0);
  for (long bigBlocks : {0L, 1L, 3L, 5L, 9L, 17L, 30L, 60L}) {
    SCOPED_TRACE(std::to_string(bigBlocks) + " big blocks");
    for (size_t regions : {size_t{2}, size_t{8}}) {
      const ScanOutcome split =
          ScanInChild<BlockLineReader>(name, texts, regions, UINT64_MAX, FixedTime, bigBlocks);
      EXPECT_TRUE(SameOutcome(split, oneCore))
          << regions << " regions: " << Describe(split) << "; one core: " << Describe(oneCore);
    }
  }
  unlink(name.c_str());
}

// A sparse log: NUL bytes with a CR LF every 256 MiB, `below` ending at 2^32
// and `above` from there on.
// It is made in /dev/shm where there is one, whose holes read as zeros
// without filling the page cache, and is read in a fraction of a second.
std::string SparseLogAround4GiB(const std::string& below, const std::string& above) {
  std::string name = "/dev/shm/log_regions_" + std::to_string(getpid());
  if (access("/dev/shm", W_OK) != 0) name = TemporaryLogName();
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  const uint64_t seam = uint64_t{1} << 32;
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(seam + above.size())), 0);
  for (uint64_t at = uint64_t{256} << 20; at + below.size() < seam; at += uint64_t{256} << 20)
    EXPECT_EQ(pwrite(fd, "\r\n", 2, static_cast<off_t>(at)), 2);
  const std::string bytes = below + above;
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(seam - below.size())),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
  return name;
}

// Opening and closing lines around 2^32: a line that opens and closes ends
// just before it, then past it come an opening line right at 2^32 or a
// closing line a little later (201), or a closing line that starts before
// 2^32 and runs past it (it is stored, and the run succeeds); and with an
// empty marker every line opens, the first one at 2^32 ending the run.
TEST(LogRegions, OffsetsNear4GiBAsInTheOneCorePass) {
  const std::string opens = "\r\n10/01 08:00:00 Session opened, closed after\r\n";
  const struct {
    const char* id;
    std::string below;
    std::string above;
    LogScanTexts texts;
  } cases[] = {
      {"openingAt4GiB", opens, "10/01 09:00:00 Call started\r\n", UsualTexts},
      {"closingPast", opens, "xx\r\n10/01 09:30:00 link closed after\r\n", UsualTexts},
      {"closingAcross", opens + "10/01 09:30:00 link closed ", "after\r\nquiet\r\n", UsualTexts},
      {"everyLineOpens", opens, "x\r\ny\r\n", ScanTexts("", "", "closed", "after")},
  };
  int compared = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = SparseLogAround4GiB(c.below, c.above);
    compared += ExpectSplitGivesTheOneCoreOutcome<BlockLineReader>(name, c.texts, {7});
    compared += ExpectSplitGivesTheOneCoreOutcome<TextLineReader>(name, c.texts, {4});
    unlink(name.c_str());
  }
  RecordProperty("splitScansCompared", compared);
}

}  // namespace
