// A line reader's block source: the file's own reads, or positioned reads
// that stop at the first failure or break instead of ending the run.
#include "logscan/block_source.h"

#include "logscan/line_buffer.h"

namespace {

// Stops the reads at `read`, noting its error or break.
void Stop(BlockSource& source, const PositionedRead& read) {
  source.error = read.error;
  source.breakPending = read.breakPending;
  source.stopped = true;
}

}  // namespace

size_t ReadSourceBlock(BlockSource& source, char* into) {
  if (!source.positioned) return ReadBlock(*source.file, into, LogBufferSize);
  if (source.stopped) return 0;
  const PositionedRead read = ReadBlockAt(*source.file, source.nextPosition, into, LogBufferSize);
  if (read.error != 0 || read.breakPending) {
    Stop(source, read);
    return 0;
  }
  source.nextPosition += read.count;
  return read.count;
}

uint64_t SourcePosition(const BlockSource& source) {
  return source.positioned ? source.nextPosition : FilePosition(*source.file);
}

bool ReadBytesBefore(BlockSource& source, uint64_t position, char* into) {
  if (source.stopped) return false;
  const PositionedRead read = ReadBlockAt(*source.file, position - 2, into, 2);
  if (read.error != 0 || read.breakPending || read.count < 2) {
    // Two bytes short of a position the log had when opened: it has shrunk
    // since, which the one-core pass would meet as the log's end.
    Stop(source, read);
    return false;
  }
  return true;
}
