// The text line reader of brel-2: reads the log through a buffer of
// LogBufferSize bytes and splits it at CR only (CR LF being one line end); the
// first 0x1A ends the log. It keeps no count of its own: a line's offset is the
// file position, as the platform layer keeps it, less the buffered bytes not
// yet delivered. What this header gives is the reader's own rule; the steps
// both readers share are in logscan/line_source.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "logscan/block_source.h"
#include "logscan/line_buffer.h"
#include "logscan/line_source.h"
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
  // Where the blocks come from: the log from its position on, or a region's
  // reads of the split pass, whose position then plays the file position's
  // part.
  BlockSource source;
  // The text of a line that the fast take leaves, for TakeLogLine.
  ShortString spill;
};

// Opens the log with the OS/2 build's open for reading.
void OpenLogFile(TextLineReader& reader);

// Empties the buffer, so that the next byte is read from the position, which
// is log offset `offset`.
void PutReaderAt(TextLineReader& reader, uint64_t offset);

// Fills the used-up buffer from the reader's source; false when the fill
// delivered nothing. A fill shorter than the buffer is
// not the last: the next one asks the log again.
bool FillText(TextLineReader& reader);

// True when the buffer holds a byte not yet delivered, after a fill if need
// be.
inline bool HaveBytes(TextLineReader& reader) {
  return reader.lines.pos < reader.lines.end || FillText(reader);
}

// A 0x1A next ends the log; it is never consumed, so the answer stays true.
inline bool AtLogEnd(TextLineReader& reader) {
  return !HaveBytes(reader) ||
         reader.lines.bytes[reader.lines.pos] == TextLineReader::endBytes.second;
}

// The next line the slow way: one longer than 255 bytes, one that the fill's
// end cuts, one ended by 0x1A, or one whose CR is the fill's last byte. No
// fill is made from `stopAt` on: the line is then left where that fill would
// begin.
uint64_t ReadLineSlowly(TextLineReader& reader, ShortString& text, uint64_t stopAt);

static_assert(LineSource<TextLineReader>);
