// Fuzz target: brel-2's text line reader over arbitrary log bytes, read in
// arbitrary host pieces, against a byte-by-byte reading of its rule: the
// offset and the text of every line must agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_failure.h"
#include "fuzz/log_input.h"
#include "logscan/text_line_reader.h"
#include "tests/memory_host.h"

namespace {

constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char EndOfText = 0x1A;

// The rule, one byte at a time. The buffer is filled whenever it is used up;
// only a fill that gives nothing ends the log, so a short fill is followed by
// another. Only CR ends a line, taking an LF right after it along; the first
// 0x1A ends the log and is never consumed. A line's offset is the file
// position less the bytes held but not yet delivered.

// The log the rule reads, where its reading stands, and its buffer.
const MemoryFile* ruleLog = nullptr;
PieceCursor ruleFile;
char ruleBuffer[LogBufferSize];
size_t rulePos = 0;
size_t ruleEnd = 0;
uint64_t ruleFilePosition = 0;

void StartRule(const MemoryFile& log) {
  ruleLog = &log;
  ruleFile = PieceCursor{};
  rulePos = 0;
  ruleEnd = 0;
  ruleFilePosition = 0;
}

// Fills the buffer when it is used up; false when that fill gave nothing.
bool RuleHasByte() {
  if (rulePos < ruleEnd) return true;
  ruleEnd = ReadLikeABlockRead(*ruleLog, ruleFile, ruleBuffer, LogBufferSize);
  rulePos = 0;
  ruleFilePosition += ruleEnd;
  return ruleEnd > 0;
}

// The next line by the rule; false at the end of the log.
bool NextLineByRule(DeliveredLine& line) {
  if (!RuleHasByte() || ruleBuffer[rulePos] == EndOfText) return false;
  line.offset = ruleFilePosition - ruleEnd + rulePos;
  line.text.clear();
  // The text: up to a CR or 0x1A, left in place, or up to 255 bytes.
  while (line.text.size() < 255 && RuleHasByte()) {
    const char c = ruleBuffer[rulePos];
    if (c == CR || c == EndOfText) break;
    line.text += c;
    ++rulePos;
  }
  // The line end: skip up to and including a CR; a 0x1A stops the skipping.
  while (RuleHasByte()) {
    const char c = ruleBuffer[rulePos];
    if (c == EndOfText) return true;
    ++rulePos;
    if (c == CR) {
      // An LF right after the CR belongs to the line end.
      if (RuleHasByte() && ruleBuffer[rulePos] == LF) ++rulePos;
      return true;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallMemoryHost();
  MemoryFile& log = AddMemoryFile("FUZZ.LOG");
  ShapeLogFromFuzzInput(log, data, size);
  StartRule(log);
  CompareWithLineReader<TextLineReader>(log, NextLineByRule);
  if (MemoryHostSoFar().misused) FuzzFailure("the log was opened to write");
  return 0;
}
