// The block line reader of brellin: reads the log in blocks of LogBufferSize
// bytes and splits it at CR LF, at a CR alone and at an LF alone. A line's
// offset is the reader's own count of the bytes consumed before it, so a block
// read shorter than the buffer is the log's last. The operations are those of
// the LineSource concept (logscan/line_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "logscan/line_buffer.h"
#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "logscan/log_regions.h"
#include "logscan/log_scan.h"
#include "platform/platform.h"
#include "platform/short_string.h"

struct BlockLineReader {
  // CR and LF both end a line.
  static constexpr LineEndBytes endBytes{CarriageReturn, LineFeed, true};
  // The log: bound by PrepareLog, opened by OpenLog and never closed.
  PlatformFile logFile;
  // The line buffer, whose bytes are held from PrepareLog to
  // ReleaseLogBuffer. pos = LogBufferSize means the buffer is used up (or
  // nothing is read yet) and the next block is read before any byte is
  // looked at; end falls below LogBufferSize at the last read, and once pos
  // reaches it the log is used up. startOffset + pos counts the bytes
  // consumed so far.
  LineBuffer lines;
  // Set for a region of the split pass (logscan/log_regions.h): the blocks
  // then come from the region's own reads, and a line's offset from them.
  LogRegionReads* region = nullptr;
  // The text of a line that the fast take leaves, for TakeLogLine.
  ShortString spill;
};

void PrepareLog(BlockLineReader& reader, const std::string& logFileName);
void OpenLog(BlockLineReader& reader);
bool AtLogEnd(BlockLineReader& reader);
uint64_t ReadLogLine(BlockLineReader& reader, ShortString& text);
void ReleaseLogBuffer(BlockLineReader& reader);
bool TakeLogLine(BlockLineReader& reader, LogLine& line);
void StartRegionScan(BlockLineReader& reader, LogRegionReads& reads, uint64_t start,
                     uint64_t limit);

// The log scan (logscan/log_scan.h) through the prepared reader: opens the
// log, builds the list and gives the buffer back. Writes nothing to the
// console; a list without records is left to the caller.
LogRecordList ScanLog(BlockLineReader& reader, const LogScanTexts& texts);

// Puts the opened reader at `offset`, the offset of a line it delivered, so
// that the next ReadLogLine delivers that line again (the log must allow its
// position to be moved: a regular file). Needs the buffer, so it is called
// between OpenLog and ReleaseLogBuffer.
void MoveToLogLine(BlockLineReader& reader, uint64_t offset);

static_assert(LineSource<BlockLineReader>);
