// The split log pass's regions: how many a log gets, their reads, their room
// for records, and the join in file order.
#include "logscan/log_regions.h"

#include "logscan/line_buffer.h"

LogSplitShape SplitShape = {0, 16, 16};

size_t CountLogRegions(const PlatformFile& log) {
  if (!log.regular) return 1;
  uint64_t count = SplitShape.regions != 0 ? SplitShape.regions : UsableProcessorCount();
  if (count > SplitShape.maxRegions) count = SplitShape.maxRegions;
  const uint64_t blocks = log.sizeAtOpen / LogBufferSize;
  const uint64_t byLength =
      blocks / (SplitShape.minRegionBlocks > 0 ? SplitShape.minRegionBlocks : 1);
  if (count > byLength) count = byLength;
  return count > 1 ? static_cast<size_t>(count) : 1;
}

namespace {

// The first room of a region: a record for every 2048 bytes it spans, within
// 1024 and 2^20 records. A mailer's log holds about one record in 3 KiB, so
// its regions seldom need a second round, in which every thread waits for
// the slowest; the room is only address space until records fill it.
size_t FirstRoom(uint64_t regionBytes) {
  constexpr uint64_t MostRecords = uint64_t{1} << 20;
  const uint64_t records = regionBytes / 2048;
  return records < 1024 ? 1024 : records > MostRecords ? MostRecords : static_cast<size_t>(records);
}

// Adds a chunk of `records` records to the region's room; false when it
// cannot be had.
bool AddRoom(LogRegion& region, size_t records) {
  void* chunk = TryGetMemoryBlock(records * sizeof(LogRecord));
  if (chunk == nullptr) return false;
  region.chunks.push_back(static_cast<LogRecord*>(chunk));
  region.next = region.chunks.back();
  region.left = records;
  return true;
}

// Gives the region's room for records back.
void GiveRoomBack(LogRegion& region) {
  for (LogRecord* chunk : region.chunks) ReleaseMemoryBlock(chunk);
  region.chunks.clear();
}

}  // namespace

void GiveLogRegionsBack(std::vector<LogRegion>& regions) {
  for (LogRegion& region : regions) GiveRoomBack(region);
}

bool StartLogRegions(const PlatformFile& log, size_t count, std::vector<LogRegion>& regions) {
  const uint64_t blocks = log.sizeAtOpen / LogBufferSize;
  regions.assign(count, LogRegion{});
  for (size_t i = 0; i < count; ++i) {
    LogRegion& region = regions[i];
    region.start = blocks * i / count * LogBufferSize;
    region.limit = i + 1 < count ? blocks * (i + 1) / count * LogBufferSize : UINT64_MAX;
    region.state = LogScanState{};
    region.unpaired = 0;
    region.chunkRecords = FirstRoom(blocks / count * LogBufferSize);
    region.count = 0;
    region.end = RegionEnd::Unscanned;
    region.failure = 0;
    if (!AddRoom(region, region.chunkRecords)) {
      GiveLogRegionsBack(regions);
      return false;
    }
  }
  return true;
}

RegionGrowth GrowLogRegions(std::vector<LogRegion>& regions) {
  RegionGrowth growth = RegionGrowth::NoneNeeded;
  for (LogRegion& region : regions) {
    if (region.end != RegionEnd::NoRoom) continue;
    if (!AddRoom(region, region.chunkRecords << region.chunks.size())) return RegionGrowth::NoRoom;
    growth = RegionGrowth::Grown;
  }
  return growth;
}

void JoinLogRegions(std::vector<LogRegion>& regions, LogRecordList& list) {
  // The last opening line of the regions joined so far.
  LogScanState before;
  bool ended = false;
  for (LogRegion& region : regions) {
    if (ended) {
      GiveRoomBack(region);
      continue;
    }
    // Each chunk is given back once copied, so that the list's blocks can
    // take its place.
    size_t index = 0;
    for (size_t k = 0; k < region.chunks.size(); ++k) {
      const size_t inChunk = region.chunkRecords << k;
      for (size_t i = 0; i < inChunk && index < region.count; ++i, ++index) {
        LogRecord record = region.chunks[k][i];
        if (index < region.unpaired) {
          // Made with no opening line, so its duration is the closing time.
          record.openOffset = before.lastOpenOffset;
          record.startTime = before.lastOpenTime;
          record.duration = static_cast<int32_t>(static_cast<uint32_t>(record.duration) -
                                                 static_cast<uint32_t>(before.lastOpenTime));
        }
        AppendLogRecord(list, record);
      }
      ReleaseMemoryBlock(region.chunks[k]);
    }
    region.chunks.clear();
    switch (region.end) {
      case RegionEnd::Failure:
        FailRun(region.failure);
      case RegionEnd::Break:
        EndRun(EndKeyboardBreak);
      case RegionEnd::LogEnd:
        ended = true;
        break;
      case RegionEnd::Unscanned:
      case RegionEnd::NoRoom:
      case RegionEnd::Limit:
        break;
    }
    if (region.state.anyOpening) before = region.state;
  }
}
