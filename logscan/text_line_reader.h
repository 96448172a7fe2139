// The text line reader of brel-2: reads the log through a buffer of
// LogBufferSize bytes and splits it at CR only (CR LF being one line end); the
// first 0x1A ends the log. It keeps no count of its own: a line's offset is the
// file position, as the platform layer keeps it, less the buffered bytes not
// yet delivered. The operations are those of the LineSource concept
// (logscan/line_source.h).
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

struct TextLineReader {
  // Only CR ends a line; a 0x1A stops the text and ends the log.
  static constexpr LineEndBytes endBytes{CarriageReturn, 0x1A, false};
  // The log: bound by PrepareLog, opened by OpenLog and never closed.
  PlatformFile logFile;
  // The line buffer, whose bytes are held from PrepareLog to
  // ReleaseLogBuffer. It is filled when pos reaches end; startOffset is the
  // file position after the fill less the bytes it delivered (the position
  // is taken once per fill, the only time it moves).
  LineBuffer lines;
  // Set for a region of the split pass (logscan/log_regions.h): the blocks
  // then come from the region's own reads, and a line's offset from them.
  LogRegionReads* region = nullptr;
  // The text of a line that the fast take leaves, for TakeLogLine.
  ShortString spill;
};

void PrepareLog(TextLineReader& reader, const std::string& logFileName);
void OpenLog(TextLineReader& reader);
bool AtLogEnd(TextLineReader& reader);
uint64_t ReadLogLine(TextLineReader& reader, ShortString& text);
void ReleaseLogBuffer(TextLineReader& reader);
bool TakeLogLine(TextLineReader& reader, LogLine& line);
void StartRegionScan(TextLineReader& reader, LogRegionReads& reads, uint64_t start, uint64_t limit);

// The log scan (logscan/log_scan.h) through the prepared reader: opens the
// log, builds the list and gives the buffer back. Writes nothing to the
// console; a list without records is left to the caller.
LogRecordList ScanLog(TextLineReader& reader, const LogScanTexts& texts);

// Puts the opened reader at `offset`, the offset of a line it delivered, so
// that the next ReadLogLine delivers that line again (the log must allow its
// position to be moved: a regular file). Called between OpenLog and
// ReleaseLogBuffer.
void MoveToLogLine(TextLineReader& reader, uint64_t offset);

static_assert(LineSource<TextLineReader>);
