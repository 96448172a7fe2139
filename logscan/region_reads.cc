// A region's block reads: positioned reads that stop at the first failure or
// break instead of ending the run.
#include "logscan/region_reads.h"

#include "logscan/line_buffer.h"

namespace {

// Stops the reads at `read`, noting its error or break.
void Stop(LogRegionReads& reads, const PositionedRead& read) {
  reads.error = read.error;
  reads.breakPending = read.breakPending;
  reads.stopped = true;
}

}  // namespace

size_t ReadRegionBlock(LogRegionReads& reads, char* into) {
  if (reads.stopped) return 0;
  const PositionedRead read = ReadBlockAt(*reads.file, reads.nextPosition, into, LogBufferSize);
  if (read.error != 0 || read.breakPending) {
    Stop(reads, read);
    return 0;
  }
  reads.nextPosition += read.count;
  return read.count;
}

bool ReadBytesBefore(LogRegionReads& reads, uint64_t position, char* into) {
  if (reads.stopped) return false;
  const PositionedRead read = ReadBlockAt(*reads.file, position - 2, into, 2);
  if (read.error != 0 || read.breakPending || read.count < 2) {
    // Two bytes short of a position the log had when opened: it has shrunk
    // since, which the one-core pass would meet as the log's end.
    Stop(reads, read);
    return false;
  }
  return true;
}
