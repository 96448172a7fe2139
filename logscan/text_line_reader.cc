// The text line reader of brel-2: reads the log through a buffer of
// LogBufferSize bytes and splits it at CR only (CR LF being one line end); the
// first 0x1A ends the log. It keeps no count of its own: a line's offset is the
// file position, as the platform layer keeps it, less the buffered bytes not
// yet delivered (the position is taken once per fill, the only time it moves).
#include "logscan/byte_index.h"
#include "logscan/line_source.h"
#include "platform/platform.h"

namespace {

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char EndOfText = 0x1A;

// The log: bound by PrepareLog, opened by OpenLog and never closed.
PlatformFile logFile;

// The buffer of LogBufferSize bytes, held from PrepareLog to ReleaseLogBuffer.
char* buffer = nullptr;

// Index of the next byte not yet delivered.
size_t bufferPos = 0;

// Number of bytes the last fill delivered. The file position lies just past
// them.
size_t bufferEnd = 0;

// The log offset of the buffer's first byte: the file position after the
// last fill less the bytes it delivered.
uint64_t fillOffset = 0;

// Where the fill's CRs and 0x1A bytes stand, indexed when it is read.
ByteIndex stops;

// NextLogOffsetOf's last search of the buffer.
ByteSearch hint;

// Fills the buffer when all its bytes are delivered; false when the buffer is
// empty and the fill delivered nothing. A fill shorter than the buffer is not
// the last: the next one asks the log again.
bool HaveBytes() {
  if (bufferPos < bufferEnd) return true;
  bufferEnd = ReadBlock(logFile, buffer, LogBufferSize);
  bufferPos = 0;
  fillOffset = FilePosition(logFile) - bufferEnd;
  IndexBytePair(stops, buffer, bufferEnd, CarriageReturn, EndOfText);
  hint.valid = false;
  return bufferEnd > 0;
}

// The index of the first CR or 0x1A at or after bufferPos, or bufferEnd.
inline size_t NextStop() {
  return NextMarkedByte(stops, bufferPos);
}

// ReadLogLine for a line that the fast path does not take: one longer than
// 255 bytes, one that the fill's end cuts, one ended by 0x1A, or one whose CR
// is the fill's last byte. Kept out of line so that the fast path stays
// small.
[[gnu::noinline]] uint64_t ReadLineSlowly(ShortString& text) {
  const uint64_t offset = fillOffset + bufferPos;

  // The text: up to a CR or 0x1A, left unconsumed, or up to 255 bytes.
  size_t length = 0;
  while (length < ShortStringCapacity && HaveBytes()) {
    const size_t stop = NextStop();
    const size_t run = stop - bufferPos;
    const size_t kept = run < ShortStringCapacity - length ? run : ShortStringCapacity - length;
    CopyShortBytes(text.bytes + length, buffer + bufferPos, kept);
    length += kept;
    bufferPos += kept;
    if (bufferPos == stop && stop < bufferEnd) break;
  }
  text.length = static_cast<uint8_t>(length);

  // The line end: everything up to and including the next CR is skipped; a
  // 0x1A stops the skipping and stays unread. Also after the text loop met
  // the log's end, the log is asked once more here.
  for (;;) {
    if (!HaveBytes()) return offset;
    const size_t stop = NextStop();
    bufferPos = stop;
    if (stop == bufferEnd) continue;
    if (buffer[bufferPos] == EndOfText) return offset;
    ++bufferPos;
    break;
  }

  // An LF right after the CR belongs to the line end, also when a fill falls
  // between the two.
  if (HaveBytes() && buffer[bufferPos] == LineFeed) ++bufferPos;
  return offset;
}

}  // namespace

void PrepareLog(const std::string& logFileName) {
  buffer = static_cast<char*>(GetMemoryBlock(LogBufferSize));
  BindFile(logFile, logFileName);
  bufferPos = 0;
  bufferEnd = 0;
}

void OpenLog() {
  bufferPos = 0;
  bufferEnd = 0;
  OpenTextForReading(logFile);
}

// A 0x1A next ends the log; it is never consumed, so the answer stays true.
bool AtLogEnd() {
  return !HaveBytes() || buffer[bufferPos] == EndOfText;
}

// Nearly every line lies whole in the buffer, ended by a CR with the byte
// after it there too, and is taken in one step. (AtLogEnd has just found the
// line's first byte at bufferPos.)
uint64_t ReadLogLine(ShortString& text) {
  const size_t stop = NearMarkedByte(stops, bufferPos);
  if (stop - bufferPos > ShortStringCapacity || stop + 2 > bufferEnd ||
      buffer[stop] != CarriageReturn)
    return ReadLineSlowly(text);
  const uint64_t offset = fillOffset + bufferPos;
  AssignShortBytes(text, buffer + bufferPos, stop - bufferPos, LogBufferSize - bufferPos);
  bufferPos = buffer[stop + 1] == LineFeed ? stop + 2 : stop + 1;
  return offset;
}

uint64_t NextLogOffsetOf(char byte) {
  return fillOffset + FindByteFrom(hint, buffer, bufferEnd, bufferPos, byte);
}

void ReleaseLogBuffer() {
  ReleaseMemoryBlock(buffer);
  buffer = nullptr;
}
