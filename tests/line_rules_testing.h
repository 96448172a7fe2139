// Test support: the two line readers' rules taken one byte at a time, the
// models that the readers' unit tests and fuzz targets hold the readers
// against. Each model reads the log through the same block reads the reader
// makes, given by the caller, so short reads and pieces that arrive late are
// modelled too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "logscan/line_buffer.h"

// One line as a reader delivers it.
struct DeliveredLine {
  uint64_t offset;
  std::string text;
  bool operator==(const DeliveredLine&) const = default;
};

// One block read of up to `count` bytes into `into`, as the platform's block
// read gives it; returns how many came.
using RuleFill = std::function<size_t(char* into, size_t count)>;

// Fills from `log` in memory, from its start: fill k gives at most
// fillSizes[k] bytes, later fills all that is asked, each fewer when the log
// has fewer left.
inline RuleFill FillsFromString(const std::string& log, std::vector<size_t> fillSizes = {}) {
  return [&log, fillSizes, made = size_t{0}, readTo = size_t{0}](char* into, size_t count) mutable {
    if (made < fillSizes.size() && fillSizes[made] < count) count = fillSizes[made];
    ++made;
    const size_t n = log.size() - readTo < count ? log.size() - readTo : count;
    std::memcpy(into, log.data() + readTo, n);
    readTo += n;
    return n;
  };
}

// brellin's rule. The log is read in blocks of LogBufferSize; a block that
// comes back short is the last. A line ends at CR LF, at CR alone or at LF
// alone; a CR LF split between two blocks is one line end. Text past 255
// bytes is dropped, and every byte consumed counts in the offsets.
inline std::vector<DeliveredLine> BlockRuleLines(const RuleFill& fill) {
  std::vector<char> buffer(LogBufferSize);
  size_t pos = LogBufferSize;  // LogBufferSize: used up, read the next block first
  size_t end = LogBufferSize;
  uint64_t consumed = 0;
  auto refill = [&] {
    end = fill(buffer.data(), LogBufferSize);
    pos = 0;
  };
  std::vector<DeliveredLine> lines;
  for (;;) {
    if (pos == LogBufferSize) refill();
    if (pos == end) return lines;
    DeliveredLine line{consumed, ""};
    for (;;) {
      if (pos == LogBufferSize) refill();
      if (pos == end) break;
      if (buffer[pos] == CarriageReturn || buffer[pos] == LineFeed) break;
      if (line.text.size() < 255) line.text += buffer[pos];
      ++pos;
      ++consumed;
    }
    if (pos != end && buffer[pos] == CarriageReturn) {
      ++pos;
      ++consumed;
      if (pos == LogBufferSize) refill();
    }
    if (pos != end && buffer[pos] == LineFeed) {
      ++pos;
      ++consumed;
    }
    lines.push_back(line);
  }
}

// brel-2's rule. The buffer is filled whenever it is used up; only a fill
// that gives nothing ends the log, so a short fill is followed by another.
// Only CR ends a line, taking an LF right after it along; the first 0x1A ends
// the log and is never consumed. A line's offset is the file position less
// the bytes held but not yet delivered.
inline std::vector<DeliveredLine> TextRuleLines(const RuleFill& fill) {
  constexpr char EndOfText = 0x1A;
  std::vector<char> buffer(LogBufferSize);
  size_t pos = 0;
  size_t end = 0;
  uint64_t filePosition = 0;
  auto haveByte = [&] {
    if (pos == end) {
      end = fill(buffer.data(), LogBufferSize);
      pos = 0;
      filePosition += end;
    }
    return pos < end;
  };
  std::vector<DeliveredLine> lines;
  while (haveByte() && buffer[pos] != EndOfText) {
    DeliveredLine line{filePosition - end + pos, ""};
    // The text: up to a CR or 0x1A, left in place, or up to 255 bytes.
    while (line.text.size() < 255 && haveByte() && buffer[pos] != CarriageReturn &&
           buffer[pos] != EndOfText) {
      line.text += buffer[pos++];
    }
    // The line end: skip up to and including a CR; a 0x1A stops the skipping.
    bool afterCarriageReturn = false;
    while (!afterCarriageReturn && haveByte() && buffer[pos] != EndOfText)
      afterCarriageReturn = buffer[pos++] == CarriageReturn;
    if (afterCarriageReturn && haveByte() && buffer[pos] == LineFeed) ++pos;
    lines.push_back(line);
  }
  return lines;
}
