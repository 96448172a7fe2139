// The text line reader of brel-2: fills of LogBufferSize bytes, lines split
// at CR, the log ended by the first 0x1A, offsets from the file position.
#include "logscan/text_line_reader.h"

namespace {

constexpr char EndOfText = TextLineReader::endBytes.second;

constexpr LineEndBytes TextLineEnds = TextLineReader::endBytes;

// HaveBytes, but no fill is made from `stopAt` on.
bool HaveBytesBefore(TextLineReader& reader, uint64_t stopAt) {
  if (reader.lines.pos < reader.lines.end) return true;
  return NextByteOffset(reader.lines) < stopAt && FillText(reader);
}

}  // namespace

void OpenLogFile(TextLineReader& reader) {
  OpenTextForReading(reader.logFile);
}

void PutReaderAt(TextLineReader& reader, uint64_t offset) {
  reader.lines.pos = 0;
  reader.lines.end = 0;
  reader.lines.startOffset = offset;
}

bool FillText(TextLineReader& reader) {
  LineBuffer& lines = reader.lines;
  const size_t count = ReadSourceBlock(reader.source, lines.bytes);
  StartFill(lines, count, SourcePosition(reader.source) - count, TextLineEnds);
  return count > 0;
}

// Kept out of line so that the fast path stays small.
[[gnu::noinline]] uint64_t ReadLineSlowly(TextLineReader& reader, ShortString& text,
                                          uint64_t stopAt) {
  LineBuffer& lines = reader.lines;
  const uint64_t offset = NextByteOffset(lines);

  // The text: up to a CR or 0x1A, left unconsumed, or up to 255 bytes.
  size_t length = 0;
  while (length < ShortStringCapacity && HaveBytesBefore(reader, stopAt)) {
    const size_t stop = NextLineEnd(lines);
    const size_t kept = KeepLineText(lines, stop, text, length);
    length += kept;
    lines.pos += kept;
    if (lines.pos == stop && stop < lines.end) break;
  }
  text.length = static_cast<uint8_t>(length);

  // The line end: everything up to and including the next CR is skipped; a
  // 0x1A stops the skipping and stays unread. Also after the text loop met
  // the log's end, the log is asked once more here.
  for (;;) {
    if (!HaveBytesBefore(reader, stopAt)) return offset;
    const size_t stop = NextLineEnd(lines);
    lines.pos = stop;
    if (stop == lines.end) continue;
    if (lines.bytes[lines.pos] == EndOfText) return offset;
    ++lines.pos;
    break;
  }

  // An LF right after the CR belongs to the line end, also when a fill falls
  // between the two.
  if (HaveBytesBefore(reader, stopAt) && lines.bytes[lines.pos] == LineFeed) ++lines.pos;
  return offset;
}
