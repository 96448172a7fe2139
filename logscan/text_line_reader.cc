// The text line reader of brel-2: fills of LogBufferSize bytes, lines split
// at CR, the log ended by the first 0x1A, offsets from the file position.
#include "logscan/text_line_reader.h"

#include "logscan/log_scan.h"

namespace {

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char EndOfText = 0x1A;

// Fills the buffer when all its bytes are delivered; false when the buffer is
// empty and the fill delivered nothing. A fill shorter than the buffer is not
// the last: the next one asks the log again.
bool HaveBytes(TextLineReader& reader) {
  if (reader.bufferPos < reader.bufferEnd) return true;
  reader.bufferEnd = ReadBlock(reader.logFile, reader.buffer, LogBufferSize);
  reader.bufferPos = 0;
  reader.fillOffset = FilePosition(reader.logFile) - reader.bufferEnd;
  IndexBytePair(reader.stops, reader.buffer, reader.bufferEnd, CarriageReturn, EndOfText);
  reader.hint.valid = false;
  return reader.bufferEnd > 0;
}

// Empties the buffer, so that the next byte is read from the file position.
void EmptyBuffer(TextLineReader& reader) {
  reader.bufferPos = 0;
  reader.bufferEnd = 0;
  reader.hint.valid = false;
}

// ReadLogLine for a line that the fast path does not take: one longer than
// 255 bytes, one that the fill's end cuts, one ended by 0x1A, or one whose CR
// is the fill's last byte. Kept out of line so that the fast path stays
// small.
[[gnu::noinline]] uint64_t ReadLineSlowly(TextLineReader& reader, ShortString& text) {
  const uint64_t offset = reader.fillOffset + reader.bufferPos;

  // The text: up to a CR or 0x1A, left unconsumed, or up to 255 bytes.
  size_t length = 0;
  while (length < ShortStringCapacity && HaveBytes(reader)) {
    const size_t stop = NextMarkedByte(reader.stops, reader.bufferPos);
    const size_t run = stop - reader.bufferPos;
    const size_t kept = run < ShortStringCapacity - length ? run : ShortStringCapacity - length;
    CopyShortBytes(text.bytes + length, reader.buffer + reader.bufferPos, kept);
    length += kept;
    reader.bufferPos += kept;
    if (reader.bufferPos == stop && stop < reader.bufferEnd) break;
  }
  text.length = static_cast<uint8_t>(length);

  // The line end: everything up to and including the next CR is skipped; a
  // 0x1A stops the skipping and stays unread. Also after the text loop met
  // the log's end, the log is asked once more here.
  for (;;) {
    if (!HaveBytes(reader)) return offset;
    const size_t stop = NextMarkedByte(reader.stops, reader.bufferPos);
    reader.bufferPos = stop;
    if (stop == reader.bufferEnd) continue;
    if (reader.buffer[reader.bufferPos] == EndOfText) return offset;
    ++reader.bufferPos;
    break;
  }

  // An LF right after the CR belongs to the line end, also when a fill falls
  // between the two.
  if (HaveBytes(reader) && reader.buffer[reader.bufferPos] == LineFeed) ++reader.bufferPos;
  return offset;
}

}  // namespace

void PrepareLog(TextLineReader& reader, const std::string& logFileName) {
  reader.buffer = static_cast<char*>(GetMemoryBlock(LogBufferSize));
  BindFile(reader.logFile, logFileName);
  EmptyBuffer(reader);
}

void OpenLog(TextLineReader& reader) {
  EmptyBuffer(reader);
  OpenTextForReading(reader.logFile);
}

// A 0x1A next ends the log; it is never consumed, so the answer stays true.
bool AtLogEnd(TextLineReader& reader) {
  return !HaveBytes(reader) || reader.buffer[reader.bufferPos] == EndOfText;
}

// Nearly every line lies whole in the buffer, ended by a CR with the byte
// after it there too, and is taken in one step. (AtLogEnd has just found the
// line's first byte at bufferPos.)
uint64_t ReadLogLine(TextLineReader& reader, ShortString& text) {
  const size_t pos = reader.bufferPos;
  const size_t stop = NearMarkedByte(reader.stops, pos);
  if (stop - pos > ShortStringCapacity || stop + 2 > reader.bufferEnd ||
      reader.buffer[stop] != CarriageReturn)
    return ReadLineSlowly(reader, text);
  const uint64_t offset = reader.fillOffset + pos;
  AssignShortBytes(text, reader.buffer + pos, stop - pos, LogBufferSize - pos);
  reader.bufferPos = reader.buffer[stop + 1] == LineFeed ? stop + 2 : stop + 1;
  return offset;
}

uint64_t NextLogOffsetOf(TextLineReader& reader, char byte) {
  return reader.fillOffset +
         FindByteFrom(reader.hint, reader.buffer, reader.bufferEnd, reader.bufferPos, byte);
}

void ReleaseLogBuffer(TextLineReader& reader) {
  ReleaseMemoryBlock(reader.buffer);
  reader.buffer = nullptr;
}

LogRecordList ScanLog(TextLineReader& reader, const LogScanTexts& texts) {
  return ScanLogWith(reader, texts);
}

void MoveToLogLine(TextLineReader& reader, uint64_t offset) {
  MoveFilePosition(reader.logFile, offset);
  EmptyBuffer(reader);
}
