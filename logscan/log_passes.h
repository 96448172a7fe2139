// The passes over a log through a line reader, from the plain rule to its
// speed-ups:
// - the reference pass (ScanLogByReference): every line read, every line
//   examined (logscan/line_examination.h). It is the rule; the other passes
//   are tested equal to it.
// - the one-core pass: the lines that cannot open or close passed over
//   (logscan/line_filter.h) and each other line taken where it lies and
//   examined.
// - the split pass: a regular log of some size cut into regions that worker
//   threads scan at once (logscan/log_regions.h), joined in file order.
// ScanLog picks the one-core or the split pass; a pipe or any other special
// file gets the one-core pass. The passes are templates over the reader,
// instantiated where a program or a test names its reader, so that the
// reader's steps for a line are inlined into them and no line costs a call
// through a pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "logscan/line_examination.h"
#include "logscan/line_filter.h"
#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "logscan/log_regions.h"
#include "platform/end_path.h"
#include "platform/platform.h"

// The reference pass: examines every line the opened reader delivers into a
// new list, each line's year from `today`, and gives the buffer back. Writes
// nothing to the console and leaves a list without records to the caller.
template <LineSource Reader>
LogRecordList ScanLogByReference(Reader& reader, const LogScanTexts& texts,
                                 const PlatformDate& today) {
  LogRecordList list;
  StartLogRecordList(list);
  LogScanState state;
  ShortString text;
  while (!AtLogEnd(reader)) {
    const uint64_t offset = ReadLogLine(reader, text);
    ExamineLogLine(state, list, texts, ShortStringView(text), offset, today);
  }
  ReleaseLogBuffer(reader);
  return list;
}

// The one-core pass over the opened log, from its first line to its end.
template <LineSource Reader>
void ScanWholeLog(Reader& reader, const LogScanTexts& texts, const PlatformDate& today,
                  LogRecordList& list) {
  LogScanState state;
  LineFilter filter;
  StartLineFilter(filter, texts, reader.lines, Reader::endBytes);
  LogLine line;
  while (!AtLogEnd(reader)) {
    if (PassOverPlainLines(filter, reader.lines, Reader::endBytes)) continue;
    TakeLogLine(reader, line);
    ExamineLogLine(state, list, texts, {line.text, line.length}, line.offset, today);
  }
}

// A worker's scan of one region, from its first line start (or from where it
// paused for room) up to the first line that starts in the next region, the
// log's end, a failure or a break. It ends nothing and allocates nothing.
template <LineSource Reader>
void ScanLogRegion(Reader& reader, PlatformFile& log, LogRegion& region, const LogScanTexts& texts,
                   const PlatformDate& today) {
  // The filter first, so that the region's first fill indexes its chance
  // places with its line ends.
  LineFilter filter;
  StartLineFilter(filter, texts, reader.lines, Reader::endBytes);
  if (region.end == RegionEnd::Unscanned) StartRegionScan(reader, log, region.start, region.limit);
  LogLine line;
  LogRecord record;
  region.end = RegionEnd::Limit;
  while (NextByteOffset(reader.lines) < region.limit && !AtLogEnd(reader)) {
    if (PassOverPlainLines(filter, reader.lines, Reader::endBytes)) continue;
    if (region.left == 0) {
      region.end = RegionEnd::NoRoom;
      return;
    }
    if (!TakeLogLine(reader, line)) break;
    switch (
        ExamineLine(region.state, texts, {line.text, line.length}, line.offset, today, record)) {
      case LineVerdict::Closing:
        if (!region.state.anyOpening) ++region.unpaired;
        KeepRegionRecord(region, record);
        break;
      case LineVerdict::Unstorable:
        region.end = RegionEnd::Failure;
        region.failure = ErrorRangeCheck;
        return;
      case LineVerdict::Other:
        break;
    }
  }
  const BlockSource& reads = reader.source;
  if (reads.breakPending) {
    region.end = RegionEnd::Break;
  } else if (reads.error != 0) {
    region.end = RegionEnd::Failure;
    region.failure = reads.error;
  } else if (reads.stopped || NextByteOffset(reader.lines) < region.limit) {
    region.end = RegionEnd::LogEnd;
  }
}

// Gives the readers of the regions back, with their buffers.
template <LineSource Reader>
void GiveRegionReadersBack(std::vector<Reader*>& readers) {
  for (Reader* regionReader : readers) {
    if (regionReader->lines.bytes != nullptr) GiveLineBufferBack(regionReader->lines);
    regionReader->~Reader();
    ReleaseMemoryBlock(regionReader);
  }
  readers.clear();
}

// Takes a reader with its buffer for each of `count` regions, each in a
// block of its own; false, with none held, when they cannot all be had.
template <LineSource Reader>
bool TakeRegionReaders(size_t count, std::vector<Reader*>& readers) {
  readers.reserve(count);
  while (readers.size() < count) {
    void* block = TryGetMemoryBlock(sizeof(Reader));
    if (block == nullptr) break;
    readers.push_back(new (block) Reader);
    if (!TryTakeLineBuffer(readers.back()->lines)) break;
  }
  if (readers.size() == count && readers.back()->lines.bytes != nullptr) return true;
  GiveRegionReadersBack(readers);
  return false;
}

// The split pass: the regions scanned by worker threads, one each, in rounds
// until none needs more room for its records, then joined in file order.
// Every thread has ended before the join; a thread that cannot be started
// leaves its region to this thread. Where the room for `regionCount`
// regions (their readers and first records) cannot be had, the log is cut
// into half as many, down to two; false, with nothing changed and nothing
// held, when not even two can have it, or when the room for more records
// cannot be had: the one-core pass then scans the log, so that a shortage
// of memory fails the run only where it would fail the one-core pass.
template <LineSource Reader>
bool ScanLogInRegions(Reader& reader, const LogScanTexts& texts, const PlatformDate& today,
                      size_t regionCount, LogRecordList& list) {
  std::vector<LogRegion> regions;
  std::vector<Reader*> readers;
  for (;; regionCount /= 2) {
    if (regionCount < 2) return false;
    if (StartLogRegions(reader.logFile, regionCount, regions)) {
      if (TakeRegionReaders(regionCount, readers)) break;
      GiveLogRegionsBack(regions);
    }
  }
  std::vector<std::thread> workers;
  workers.reserve(regionCount);
  RegionGrowth growth;
  do {
    std::vector<size_t> leftHere;
    leftHere.reserve(regionCount);
    for (size_t i = 0; i < regionCount; ++i) {
      if (regions[i].end != RegionEnd::Unscanned && regions[i].end != RegionEnd::NoRoom) continue;
      try {
        workers.emplace_back(
            [&, i] { ScanLogRegion(*readers[i], reader.logFile, regions[i], texts, today); });
      } catch (const std::system_error&) {
        leftHere.push_back(i);
      }
    }
    for (size_t i : leftHere) ScanLogRegion(*readers[i], reader.logFile, regions[i], texts, today);
    for (std::thread& worker : workers) worker.join();
    workers.clear();
    growth = GrowLogRegions(regions);
  } while (growth == RegionGrowth::Grown);
  GiveRegionReadersBack(readers);
  if (growth == RegionGrowth::NoRoom) {
    GiveLogRegionsBack(regions);
    return false;
  }
  JoinLogRegions(regions, list);
  return true;
}

// Scans the opened reader's log whole into a new list and gives the
// reader's buffer back. Writes nothing to the console and leaves a list
// without records to the caller. Every line's year comes from `today`, the
// one date of the run, in either pass; the scan never asks for the date.
template <LineSource Reader>
[[gnu::flatten]] LogRecordList ScanLog(Reader& reader, const LogScanTexts& texts,
                                       const PlatformDate& today) {
  LogRecordList list;
  StartLogRecordList(list);
  const size_t regionCount = CountLogRegions(reader.logFile);
  if (regionCount < 2 || !ScanLogInRegions(reader, texts, today, regionCount, list))
    ScanWholeLog(reader, texts, today, list);
  ReleaseLogBuffer(reader);
  return list;
}
