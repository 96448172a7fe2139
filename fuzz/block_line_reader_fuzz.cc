// Fuzz target: brellin's block line reader over arbitrary log bytes, read in
// arbitrary host pieces, against a byte-by-byte reading of its rule: the
// offset and the text of every line must agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_failure.h"
#include "fuzz/log_input.h"
#include "logscan/block_line_reader.h"
#include "tests/memory_host.h"

namespace {

constexpr char CR = 0x0D;
constexpr char LF = 0x0A;

// The rule, one byte at a time. The log is read in blocks of LogBufferSize; a
// block that comes back short is the last. A line ends at CR LF, at CR alone
// or at LF alone; a CR LF split between two blocks is one line end. Text past
// 255 bytes is dropped, and every byte consumed counts in the offsets.

// The log the rule reads, where its reading stands, and its block.
const MemoryFile* ruleLog = nullptr;
PieceCursor ruleFile;
char ruleBuffer[LogBufferSize];
size_t rulePos = LogBufferSize;  // LogBufferSize: used up, read the next block first
size_t ruleEnd = LogBufferSize;
uint64_t ruleOffset = 0;

void StartRule(const MemoryFile& log) {
  ruleLog = &log;
  ruleFile = PieceCursor{};
  rulePos = LogBufferSize;
  ruleEnd = LogBufferSize;
  ruleOffset = 0;
}

void RuleFill() {
  ruleEnd = ReadLikeABlockRead(*ruleLog, ruleFile, ruleBuffer, LogBufferSize);
  rulePos = 0;
}

// The next line by the rule; false at the end of the log.
bool NextLineByRule(DeliveredLine& line) {
  if (rulePos == LogBufferSize) RuleFill();
  if (rulePos == ruleEnd) return false;
  line.offset = ruleOffset;
  line.text.clear();
  for (;;) {
    if (rulePos == LogBufferSize) RuleFill();
    if (rulePos == ruleEnd) return true;
    const char c = ruleBuffer[rulePos];
    if (c == CR || c == LF) break;
    if (line.text.size() < 255) line.text += c;
    ++rulePos;
    ++ruleOffset;
  }
  if (ruleBuffer[rulePos] == CR) {
    ++rulePos;
    ++ruleOffset;
    if (rulePos == LogBufferSize) RuleFill();
    if (rulePos == ruleEnd) return true;
  }
  if (ruleBuffer[rulePos] == LF) {
    ++rulePos;
    ++ruleOffset;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallMemoryHost();
  MemoryFile& log = AddMemoryFile("FUZZ.LOG");
  ShapeLogFromFuzzInput(log, data, size);
  StartRule(log);
  CompareWithLineReader<BlockLineReader>(log, NextLineByRule);
  if (MemoryHostSoFar().misused) FuzzFailure("the log was opened to write");
  return 0;
}
