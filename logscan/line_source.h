// The line-reader interface of the log scan, and the steps that the two
// readers share, written once over either. Two readers offer it, each as
// functions over its own struct, so that one program may link both: the
// block line reader (logscan/block_line_reader.h, brellin's) and the text
// line reader (logscan/text_line_reader.h, brel-2's). Calling order:
// PrepareLog, OpenLog, then AtLogEnd before every ReadLogLine, then
// ReleaseLogBuffer.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "logscan/block_source.h"
#include "logscan/line_buffer.h"
#include "platform/platform.h"
#include "platform/short_string.h"

// What a reader keeps and does by its own rule, in its header:
// - Reader::endBytes: its line ends as the line buffer marks them.
// - reader.lines (its line buffer), reader.logFile (the log), reader.source
//   (where its blocks come from: the log from its position on, or a
//   region's reads of the split pass) and reader.spill (the text of a line
//   that the fast take leaves).
// - OpenLogFile(reader) opens the log for reading as its platform does.
// - PutReaderAt(reader, offset) empties the buffer, so that the next byte
//   consumed is the one at log offset `offset`.
// - AtLogEnd(reader) is true when no line is left. Right after it returned
//   false, the buffer's next byte is the next line's first, and the scan may
//   move it on to a later line start that the marks show.
// - ReadLineSlowly(reader, text, stopAt) takes the next line into `text` the
//   slow way (one that the fast take leaves) and returns its offset; no block
//   is read from `stopAt` on.
template <typename Reader>
concept LineSource = requires(Reader& reader, ShortString& text, uint64_t offset) {
  { Reader::endBytes } -> std::convertible_to<LineEndBytes>;
  { reader.lines } -> std::same_as<LineBuffer&>;
  { reader.logFile } -> std::same_as<PlatformFile&>;
  { reader.source } -> std::same_as<BlockSource&>;
  { reader.spill } -> std::same_as<ShortString&>;
  OpenLogFile(reader);
  PutReaderAt(reader, offset);
  { AtLogEnd(reader) } -> std::same_as<bool>;
  { ReadLineSlowly(reader, text, offset) } -> std::same_as<uint64_t>;
};

// Takes the line buffer (203 when it cannot be had) and binds the log's
// name. Nothing is opened.
template <LineSource Reader>
void PrepareLog(Reader& reader, const std::string& logFileName) {
  TakeLineBuffer(reader.lines);
  BindFile(reader.logFile, logFileName);
  PutReaderAt(reader, 0);
}

// Opens the log for reading, from its position on, and puts the reader at
// its first byte.
template <LineSource Reader>
void OpenLog(Reader& reader) {
  OpenLogFile(reader);
  reader.source = BlocksOf(reader.logFile);
  PutReaderAt(reader, 0);
}

// Delivers the next line's text without its line end, cut to 255 bytes, and
// returns the log offset of its first byte. Bytes skipped past the 255th and
// line-end bytes still count in later offsets. The offset is 64 bits wide so
// that the log phase can refuse lines past 4 GiB. Called only right after
// AtLogEnd returned false.
template <LineSource Reader>
uint64_t ReadLogLine(Reader& reader, ShortString& text) {
  uint64_t offset;
  if (TakeWholeLine(reader.lines, Reader::endBytes, text, offset)) return offset;
  return ReadLineSlowly(reader, text, UINT64_MAX);
}

// ReadLogLine without the copy: `line` shows the text where it lies, in the
// buffer or in the reader's spill. False when the reads of the source (a
// region's of the split pass) stopped, at a failure or a break, while the
// line was taken; the line is then not examined.
template <LineSource Reader>
bool TakeLogLine(Reader& reader, LogLine& line) {
  if (TakeWholeLine(reader.lines, Reader::endBytes, line)) return true;
  ShowSpilledLine(line, reader.spill, ReadLineSlowly(reader, reader.spill, UINT64_MAX));
  return ReadsGoOn(reader.source);
}

// Gives the line buffer back; the log stays open.
template <LineSource Reader>
void ReleaseLogBuffer(Reader& reader) {
  GiveLineBufferBack(reader.lines);
}
