// The split log pass: a regular log cut into regions of whole blocks at their
// usual offsets, each scanned by a worker thread of its own for the lines
// that start in it, and joined in file order into the list that the one-core
// pass would build. Whether a byte starts a line depends only on the byte or
// two before it, for either reader's rule, so each region can find its first
// line alone. A worker never ends the run, writes nothing to the console and
// asks the heap for nothing: the run's own thread gives it room for its
// records, and after the join decides every failure as the one-core pass
// would, in file order. Here too is where a region's reads and first line
// start; the scan of a region is in logscan/log_passes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "logscan/line_examination.h"
#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "platform/end_path.h"
#include "platform/platform.h"

// How a log is cut: one region (and thread) per processor the process may
// run on, or `regions` of them when that is not 0, but at most `maxRegions`
// and each of at least `minRegionBlocks` blocks of LogBufferSize bytes.
struct LogSplitShape {
  size_t regions;
  size_t maxRegions;
  uint64_t minRegionBlocks;
};

// The shape in use: one region per processor, at most 16, of at least 16
// blocks (about 1 MiB) each, so that a log shorter than 32 blocks
// (2,096,640 bytes) keeps the one-core pass. Tests set the number of regions
// and smaller ones.
extern LogSplitShape SplitShape;

// How a region's scan ended.
enum class RegionEnd : uint8_t {
  Unscanned,  // not scanned yet
  NoRoom,     // paused before a line: its records need more room
  Limit,      // the next line starts in the next region
  LogEnd,     // the log ended in this region: later regions are not part of it
  Failure,    // a read failed or a line past 4 GiB opened or closed: `failure`
  Break,      // brellin: a keyboard break
};

struct LogRegion {
  uint64_t start;  // the region's first byte; it handles the lines that start from here
  uint64_t limit;  // the next region's first byte; UINT64_MAX for the last region
  // The scan state from the region's own lines only, starting from no
  // opening line; the records made before its first opening line
  // (`unpaired` of them) pair with the last one of an earlier region.
  LogScanState state;
  size_t unpaired;
  // The records, in chunks from the run's thread: chunk k holds
  // chunkRecords << k of them; `count` of them are filled, in order.
  std::vector<LogRecord*> chunks;
  size_t chunkRecords;
  LogRecord* next;  // where the next record goes in the last chunk
  size_t left;      // room left in the last chunk
  size_t count;     // records made
  RegionEnd end;
  ErrorNumber failure;
};

// Stores a record of the region; the scan makes sure of room first.
inline void KeepRegionRecord(LogRegion& region, const LogRecord& record) {
  *region.next++ = record;
  --region.left;
  ++region.count;
}

// The number of regions for the opened log, as SplitShape says: 1 (the
// one-core pass) for anything but a regular file, for a small log, and when
// the process may run on one processor only.
size_t CountLogRegions(const PlatformFile& log);

// Cuts the log into `count` regions of whole blocks into `regions` and gives
// each its first room for records; false, with no room held, when the room
// cannot be had.
bool StartLogRegions(const PlatformFile& log, size_t count, std::vector<LogRegion>& regions);

// What GrowLogRegions did.
enum class RegionGrowth : uint8_t {
  NoneNeeded,  // no region had run out of room
  Grown,       // each region that had got more
  NoRoom,      // the room could not be had
};

// Gives each region that ran out of room a chunk twice the size of its last.
RegionGrowth GrowLogRegions(std::vector<LogRegion>& regions);

// Gives every region's room back.
void GiveLogRegionsBack(std::vector<LogRegion>& regions);

// The join, in file order: appends each region's records to `list`, the
// closing lines before a region's first opening line paired with the last
// opening line of the nearest earlier region (or offset 0 and time 0 before
// any); stops after the region in which the log ended; ends the run with the
// first failure (or with the keyboard break) where the one-core pass would
// have met it. Gives every region's room back.
void JoinLogRegions(std::vector<LogRegion>& regions, LogRecordList& list);

// Makes the reader read the blocks of `log`, opened, from the region's first
// byte `start` on, at their own positions, and puts it at the first line that
// starts there or later.
// A byte starts a line when the byte before it is a CR that no LF follows,
// or an LF that ends a line: with brellin's rule any LF, with brel-2's an LF
// right after a CR. Bytes before a line start belong to the line that runs
// into the region and are skipped, but not from `limit` on, where the next
// region begins.
template <LineSource Reader>
void StartRegionScan(Reader& reader, PlatformFile& log, uint64_t start, uint64_t limit) {
  reader.source = BlocksFrom(log, start);
  PutReaderAt(reader, start);
  if (start == 0) return;
  char before[2];
  if (!ReadBytesBefore(reader.source, start, before)) return;
  if (before[1] == LineFeed && (Reader::endBytes.secondEndsLine || before[0] == CarriageReturn))
    return;
  if (AtLogEnd(reader)) return;
  LineBuffer& lines = reader.lines;
  if (before[1] == CarriageReturn) {
    if (lines.bytes[lines.pos] == LineFeed) ++lines.pos;
    return;
  }
  ReadLineSlowly(reader, reader.spill, limit);
}
