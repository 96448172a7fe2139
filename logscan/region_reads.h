// A region's block reads for the split log pass: a line reader set to a
// region reads its blocks through them, at the region's own positions, with
// reads that never end the run. The first failure or a pending break stops
// them; the run's own thread decides later what that means.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/end_path.h"
#include "platform/platform.h"

struct LogRegionReads {
  const PlatformFile* file;
  uint64_t nextPosition;  // where the next block read starts
  ErrorNumber error;      // the error number of the read that failed, or 0
  bool breakPending;      // brellin: a keyboard break was pending
  bool stopped;           // a read failed or met a break: reads give nothing more
};

// True unless `reads` (a region's, or null for the one-core pass) stopped.
inline bool ReadsGoOn(const LogRegionReads* reads) {
  return reads == nullptr || !reads->stopped;
}

// Reads the block of up to LogBufferSize bytes at nextPosition into `into`
// and moves nextPosition past it; gives 0 once the reads have stopped.
size_t ReadRegionBlock(LogRegionReads& reads, char* into);

// Reads the two bytes before `position` (at least 2) into `into`; false when
// the reads stopped.
bool ReadBytesBefore(LogRegionReads& reads, uint64_t position, char* into);
