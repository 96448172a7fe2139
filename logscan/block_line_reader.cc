// The block line reader of brellin: blocks of LogBufferSize bytes, lines
// split at CR LF, CR or LF, offsets counted by the reader.
#include "logscan/block_line_reader.h"

namespace {

constexpr LineEndBytes BlockLineEnds = BlockLineReader::endBytes;

// Reads the next block unless it would start at or after `stopAt`; false
// when it was not read.
bool FillBlockBefore(BlockLineReader& reader, uint64_t stopAt) {
  if (NextByteOffset(reader.lines) >= stopAt) return false;
  FillBlock(reader);
  return true;
}

}  // namespace

void OpenLogFile(BlockLineReader& reader) {
  OpenShared(reader.logFile);
}

void PutReaderAt(BlockLineReader& reader, uint64_t offset) {
  LineBuffer& lines = reader.lines;
  lines.pos = LogBufferSize;
  lines.end = LogBufferSize;
  lines.startOffset = offset - LogBufferSize;
}

void FillBlock(BlockLineReader& reader) {
  LineBuffer& lines = reader.lines;
  const size_t count = ReadSourceBlock(reader.source, lines.bytes);
  StartFill(lines, count, NextByteOffset(lines), BlockLineEnds);
}

// Kept out of line so that the fast path stays small.
[[gnu::noinline]] uint64_t ReadLineSlowly(BlockLineReader& reader, ShortString& text,
                                          uint64_t stopAt) {
  LineBuffer& lines = reader.lines;
  const uint64_t offset = NextByteOffset(lines);
  size_t length = 0;
  for (;;) {
    if (lines.pos == LogBufferSize && !FillBlockBefore(reader, stopAt)) {
      text.length = static_cast<uint8_t>(length);
      return offset;
    }
    if (lines.pos == lines.end) {
      // The log ends inside this line, which has no line end.
      text.length = static_cast<uint8_t>(length);
      return offset;
    }
    // The text up to the line end or the end of the block; bytes past the
    // 255th are dropped but still consumed and counted.
    const size_t lineEnd = NextLineEnd(lines);
    length += KeepLineText(lines, lineEnd, text, length);
    lines.pos = lineEnd;
    if (lineEnd < lines.end) break;
  }
  text.length = static_cast<uint8_t>(length);

  // The byte at pos is CR or LF. A CR takes an LF right after it along, also
  // when the LF is the first byte of the next block; an LF takes nothing, so
  // LF CR is two line ends.
  if (lines.bytes[lines.pos] == CarriageReturn) {
    lines.pos += 1;
    if (lines.pos == LogBufferSize && !FillBlockBefore(reader, stopAt)) return offset;
    if (lines.pos == lines.end) return offset;
  }
  if (lines.bytes[lines.pos] == LineFeed) lines.pos += 1;
  return offset;
}
