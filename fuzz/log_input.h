// The input of the line-reader fuzz targets: an 8-byte header that shapes the
// log, then the log's own bytes. The header puts up to two blocks of filler
// before those bytes, ending a chosen distance before a block boundary, so
// that small inputs reach the readers' buffer ends; it cuts the log into
// pieces that arrive one after another, and sets how many bytes a host read
// gives and how often a read is interrupted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_failure.h"
#include "logscan/line_source.h"
#include "tests/memory_host.h"

// Makes `log` the log a fuzz input describes.
void ShapeLogFromFuzzInput(MemoryFile& log, const uint8_t* data, size_t size);

// One line as a reader delivers it.
struct DeliveredLine {
  uint64_t offset;
  std::string text;
};

// Reads the whole log through a Reader, as the log phase does, and fails the
// fuzz run at the first line that differs from the next line of the rule
// (`nextByRule` gives false once the rule's log has ended).
template <LineSource Reader>
void CompareWithLineReader(const MemoryFile& log, bool (*nextByRule)(DeliveredLine& line)) {
  static Reader reader;
  PrepareLog(reader, log.name);
  OpenLog(reader);
  ShortString text;
  DeliveredLine rule;
  for (size_t i = 0;; ++i) {
    const bool readerHasLine = !AtLogEnd(reader);
    const bool ruleHasLine = nextByRule(rule);
    if (!readerHasLine || !ruleHasLine) {
      if (readerHasLine != ruleHasLine) {
        FuzzFailure(std::string(readerHasLine ? "the rule" : "the reader") +
                    " ends the log at line " + std::to_string(i));
      }
      break;
    }
    const uint64_t offset = ReadLogLine(reader, text);
    const std::string_view got = ShortStringView(text);
    if (offset != rule.offset || got != rule.text) {
      FuzzFailure("line " + std::to_string(i) + ": reader gives offset " + std::to_string(offset) +
                  " with " + std::to_string(got.size()) + " bytes, rule gives offset " +
                  std::to_string(rule.offset) + " with " + std::to_string(rule.text.size()) +
                  " bytes");
    }
  }
  ReleaseLogBuffer(reader);
}
