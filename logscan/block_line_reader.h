// The block line reader of brellin: reads the log in blocks of LogBufferSize
// bytes and splits it at CR LF, at a CR alone and at an LF alone. A line's
// offset is the reader's own count of the bytes consumed before it, so a block
// read shorter than the buffer is the log's last. What this header gives is
// the reader's own rule; the steps both readers share are in
// logscan/line_source.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "logscan/block_source.h"
#include "logscan/line_buffer.h"
#include "logscan/line_source.h"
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
  // Where the blocks come from: the log from its position on, or a region's
  // reads of the split pass.
  BlockSource source;
  // The text of a line that the fast take leaves, for TakeLogLine.
  ShortString spill;
};

// Opens the log with the DOS build's shared open.
void OpenLogFile(BlockLineReader& reader);

// Puts the reader where nothing is read yet and the next byte consumed has
// log offset `offset`.
void PutReaderAt(BlockLineReader& reader, uint64_t offset);

// Reads the next block from the reader's source, which starts where the
// bytes consumed so far end.
void FillBlock(BlockLineReader& reader);

// The used-up test comes before the end test: a full block that has been
// consumed leads to a read, never to the end of the log.
inline bool AtLogEnd(BlockLineReader& reader) {
  if (reader.lines.pos == LogBufferSize) FillBlock(reader);
  return reader.lines.pos == reader.lines.end;
}

// The next line the slow way: one longer than 255 bytes, one that the
// block's end cuts, or one whose line end is among the block's last two
// bytes. No block is read from `stopAt` on: the line is then left where that
// block would begin.
uint64_t ReadLineSlowly(BlockLineReader& reader, ShortString& text, uint64_t stopAt);

static_assert(LineSource<BlockLineReader>);
