// Where a line reader's blocks come from: the log read from its position on,
// whose failures end the run (the one-core pass), or reads at positions of
// their own from a place in the log, as a region of the split pass has
// them, which never end the run: the first failure or a pending break stops
// them, and the run's own thread decides later what that means.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/end_path.h"
#include "platform/platform.h"

struct BlockSource {
  PlatformFile* file = nullptr;
  bool positioned = false;    // reads at nextPosition, not from the file's position
  uint64_t nextPosition = 0;  // where the next positioned read starts
  ErrorNumber error = 0;      // the error number of the read that failed, or 0
  bool breakPending = false;  // brellin: a keyboard break was pending
  bool stopped = false;       // a read failed or met a break: reads give nothing more
};

// The blocks of `file` from its position on.
inline BlockSource BlocksOf(PlatformFile& file) {
  return {&file, false, 0, 0, false, false};
}

// The blocks of `file` from `position` on, read at their own positions.
inline BlockSource BlocksFrom(PlatformFile& file, uint64_t position) {
  return {&file, true, position, 0, false, false};
}

// True unless the source's reads stopped.
inline bool ReadsGoOn(const BlockSource& source) {
  return !source.stopped;
}

// Reads the next block of up to LogBufferSize bytes into `into`; gives 0 at
// the log's end and once the reads have stopped.
size_t ReadSourceBlock(BlockSource& source, char* into);

// The position in the log just past the last block read.
uint64_t SourcePosition(const BlockSource& source);

// Reads the two bytes before `position` (at least 2) into `into`, at their
// own position; false when the reads stopped.
bool ReadBytesBefore(BlockSource& source, uint64_t position, char* into);
