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

#include "tests/memory_host.h"

// Makes `log` the log a fuzz input describes.
void ShapeLogFromFuzzInput(MemoryFile& log, const uint8_t* data, size_t size);

// One line as a reader delivers it.
struct DeliveredLine {
  uint64_t offset;
  std::string text;
};

// Reads the whole log through the linked line reader, as the log phase does,
// and fails the fuzz run at the first line that differs from the next line of
// the rule (`nextByRule` gives false once the rule's log has ended).
void CompareWithLineReader(const MemoryFile& log, bool (*nextByRule)(DeliveredLine& line));
