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

#include "logscan/byte_index.h"
#include "logscan/line_source.h"
#include "logscan/log_record_list.h"
#include "logscan/log_scan.h"
#include "platform/platform.h"
#include "platform/short_string.h"

struct TextLineReader {
  // The log: bound by PrepareLog, opened by OpenLog and never closed.
  PlatformFile logFile;
  // The buffer of LogBufferSize bytes, held from PrepareLog to
  // ReleaseLogBuffer.
  char* buffer = nullptr;
  // Index of the next byte not yet delivered.
  size_t bufferPos = 0;
  // Number of bytes the last fill delivered. The file position lies just past
  // them.
  size_t bufferEnd = 0;
  // The log offset of the buffer's first byte: the file position after the
  // last fill less the bytes it delivered (the position is taken once per
  // fill, the only time it moves).
  uint64_t fillOffset = 0;
  // Where the fill's CRs and 0x1A bytes stand, indexed when it is read.
  ByteIndex stops;
  // NextLogOffsetOf's last search of the buffer.
  ByteSearch hint;
};

void PrepareLog(TextLineReader& reader, const std::string& logFileName);
void OpenLog(TextLineReader& reader);
bool AtLogEnd(TextLineReader& reader);
uint64_t ReadLogLine(TextLineReader& reader, ShortString& text);
uint64_t NextLogOffsetOf(TextLineReader& reader, char byte);
void ReleaseLogBuffer(TextLineReader& reader);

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
