// Fuzz target: the matching and write-back pass over arbitrary history bytes
// and log record lists. After every run the history file must keep its
// length, its signature, every byte outside 28-35 of each whole record and
// its trailing bytes, and must equal what the matching rule, applied to the
// whole file at once rather than chunk by chunk, gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_failure.h"
#include "history/history_phase.h"
#include "history/history_record.h"
#include "logscan/log_record_list.h"
#include "platform/platform.h"
#include "tests/memory_host.h"

namespace {

constexpr size_t HeaderSize = 14;
constexpr size_t TransferLimits[4] = {SIZE_MAX, 1, 77, 29999};

uint32_t Little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLittle32(char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(value >> (8 * i));
}

int32_t Signed(uint32_t bits) {
  return static_cast<int32_t>(bits);
}

// The input: a header, then a pool of bytes that the history records (from
// its front) and the log records (from its back) are cut from, cyclically.
// The header gives the number of history records (0-1000, so up to four
// chunks), the trailing bytes, the number of log records (0-300, so several
// blocks), and may lay the start times out in ascending order so that spans
// overlap across chunk boundaries.
struct FuzzCase {
  std::string history;
  std::vector<LogRecord> log;
  size_t transferLimit;
  unsigned interruptEvery;
};

FuzzCase CaseFromInput(const uint8_t* data, size_t size) {
  uint8_t h[HeaderSize] = {};
  std::memcpy(h, data, size < HeaderSize ? size : HeaderSize);
  const uint8_t* pool = data + (size < HeaderSize ? size : HeaderSize);
  const size_t poolSize = size > HeaderSize ? size - HeaderSize : 0;
  auto poolByte = [&](size_t i) { return poolSize == 0 ? uint8_t{0} : pool[i % poolSize]; };
  auto poolWord = [&](size_t i) {
    uint8_t b[4] = {poolByte(i), poolByte(i + 1), poolByte(i + 2), poolByte(i + 3)};
    return Little32(b);
  };

  const size_t historyCount = (h[0] | h[1] << 8) % 1001;
  const size_t trailing = h[2] % 100;
  const bool orderedHistory = (h[3] & 1) != 0;
  const bool orderedLog = (h[3] & 2) != 0;
  const bool shortSpans = (h[3] & 4) != 0;
  const uint32_t base = Little32(h + 4);
  const uint32_t historyStep = h[8];
  const uint32_t logStep = h[9];
  const size_t logCount = (h[10] | h[11] << 8) % 301;

  FuzzCase c;
  c.history = std::string("\xF1\x00", 2);
  for (size_t i = 0; i < historyCount * HistoryRecordSize + trailing; ++i) {
    c.history += static_cast<char>(poolByte(i));
  }
  for (size_t i = 0; i < historyCount; ++i) {
    char* record = c.history.data() + 2 + i * HistoryRecordSize;
    if (orderedHistory) PutLittle32(record + 8, base + static_cast<uint32_t>(i) * historyStep);
    if (shortSpans) PutLittle32(record + 12, poolByte(i * 7));
  }
  for (size_t j = 0; j < logCount; ++j) {
    size_t at = poolSize > 0 ? poolSize - 1 - (j * 16) % poolSize : 0;
    LogRecord r{poolWord(at), poolWord(at + 4), Signed(poolWord(at + 8)),
                Signed(poolWord(at + 12))};
    if (orderedLog) r.startTime = Signed(base + static_cast<uint32_t>(j) * logStep);
    if (shortSpans) r.duration = poolByte(at + 3);
    c.log.push_back(r);
  }
  c.transferLimit = TransferLimits[h[12] & 3];
  c.interruptEvery = h[13] % 5 == 0 ? 0 : h[13] % 5 + 1;
  return c;
}

// The rule over the whole file: each whole record is offered the log records,
// in order from where the last record left off, that start no later than its
// end; each one whose end reaches the record's start is a match, and the last
// match's offsets are written at bytes 28 and 32. Every offered log record is
// consumed. Sums wrap modulo 2^32.
std::string PatchByTheRule(const std::string& original, const std::vector<LogRecord>& log,
                           HistoryCounts& counts) {
  std::string file = original;
  const size_t records = (file.size() - 2) / HistoryRecordSize;
  size_t next = 0;
  for (size_t i = 0; i < records; ++i) {
    char* record = file.data() + 2 + i * HistoryRecordSize;
    const int32_t start = Signed(Little32(reinterpret_cast<uint8_t*>(record) + 8));
    const uint32_t duration = Little32(reinterpret_cast<uint8_t*>(record) + 12);
    const int32_t end = Signed(static_cast<uint32_t>(start) + duration);
    for (; next < log.size() && log[next].startTime <= end; ++next) {
      const LogRecord& l = log[next];
      if (Signed(static_cast<uint32_t>(l.startTime) + static_cast<uint32_t>(l.duration)) >= start) {
        PutLittle32(record + 28, l.openOffset);
        PutLittle32(record + 32, l.closeOffset);
        counts.matchedCount += 1;
      }
    }
    counts.historyRecordCount += 1;
  }
  return file;
}

// Only bytes 28 to 35 of a whole record may differ.
bool MayChange(size_t at, size_t fileSize) {
  if (at < 2) return false;
  const size_t record = (at - 2) / HistoryRecordSize;
  const size_t inRecord = (at - 2) % HistoryRecordSize;
  return record < (fileSize - 2) / HistoryRecordSize && inRecord >= 28 && inRecord < 36;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t* chunk = static_cast<uint8_t*>(GetMemoryBlock(HistoryChunkSize));
  const FuzzCase c = CaseFromInput(data, size);

  InstallMemoryHost();
  MemoryFile& file = AddMemoryFile("FUZZ.HIS", c.history);
  file.transferLimit = c.transferLimit;
  file.interruptEvery = c.interruptEvery;
  file.writable = true;

  LogRecordList list;
  StartLogRecordList(list);
  for (const LogRecord& r : c.log) AppendLogRecord(list, r);

  DefaultOpenMode = 0x42;
  PlatformFile history;
  BindFile(history, file.name);
  OpenForUpdate(history);
  CheckHistorySignature(history);
  const HistoryCounts counts = AdjustHistory(history, chunk, list);
  ReleaseLogRecordList(list);

  if (file.bytes.size() != c.history.size()) FuzzFailure("the history file changed its length");
  for (size_t i = 0; i < c.history.size(); ++i) {
    if (file.bytes[i] != c.history[i] && !MayChange(i, c.history.size())) {
      FuzzFailure("byte " + std::to_string(i) + " changed outside the offset fields");
    }
  }
  HistoryCounts expected;
  if (file.bytes != PatchByTheRule(c.history, c.log, expected)) {
    FuzzFailure("the patched offsets differ from the rule's");
  }
  if (counts.historyRecordCount != expected.historyRecordCount ||
      counts.matchedCount != expected.matchedCount) {
    FuzzFailure("counts " + std::to_string(counts.historyRecordCount) + "/" +
                std::to_string(counts.matchedCount) + ", rule gives " +
                std::to_string(expected.historyRecordCount) + "/" +
                std::to_string(expected.matchedCount));
  }
  return 0;
}
