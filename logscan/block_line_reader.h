// The block line reader of brellin: reads the log in blocks of LogBufferSize
// bytes and splits it at CR LF, at a CR alone and at an LF alone. A line's
// offset is the reader's own count of the bytes consumed before it, so a block
// read shorter than the buffer is the log's last. The operations are those of
// the LineSource concept (logscan/line_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "logscan/byte_index.h"
#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "logscan/log_scan.h"
#include "platform/platform.h"
#include "platform/short_string.h"

struct BlockLineReader {
  // The log: bound by PrepareLog, opened by OpenLog and never closed.
  PlatformFile logFile;
  // The line buffer of LogBufferSize bytes, held from PrepareLog to
  // ReleaseLogBuffer.
  char* buffer = nullptr;
  // Index of the next byte not yet consumed. LogBufferSize means the buffer
  // is used up (or nothing is read yet) and the next block is read before any
  // byte is looked at.
  size_t bufferPos = LogBufferSize;
  // Number of valid bytes in the buffer. Below LogBufferSize after the last
  // read: once bufferPos reaches it the log is used up.
  size_t bufferEnd = LogBufferSize;
  // Log bytes consumed before the buffer's first byte, so that blockOffset +
  // bufferPos is the count of bytes consumed so far: the log offset of the
  // byte at bufferPos. It starts at 0 - LogBufferSize (in wrapping unsigned
  // arithmetic) while bufferPos starts at LogBufferSize with nothing consumed.
  uint64_t blockOffset = 0 - uint64_t{LogBufferSize};
  // Where the block's CRs and LFs stand, indexed when it is read.
  ByteIndex lineEnds;
  // NextLogOffsetOf's last search of the buffer.
  ByteSearch hint;
};

void PrepareLog(BlockLineReader& reader, const std::string& logFileName);
void OpenLog(BlockLineReader& reader);
bool AtLogEnd(BlockLineReader& reader);
uint64_t ReadLogLine(BlockLineReader& reader, ShortString& text);
uint64_t NextLogOffsetOf(BlockLineReader& reader, char byte);
void ReleaseLogBuffer(BlockLineReader& reader);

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
