// The block line reader of brellin: reads the log in blocks of LogBufferSize
// bytes and splits it at CR LF, at a CR alone and at an LF alone. A line's
// offset is the reader's own count of the bytes consumed before it, so a block
// read shorter than the buffer is the log's last.
#include "logscan/byte_index.h"
#include "logscan/line_source.h"
#include "platform/platform.h"

namespace {

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;

// The log: bound by PrepareLog, opened by OpenLog and never closed.
PlatformFile logFile;

// The line buffer of LogBufferSize bytes, held from PrepareLog to
// ReleaseLogBuffer.
char* buffer = nullptr;

// Index of the next byte not yet consumed. LogBufferSize means the buffer is
// used up (or nothing is read yet) and the next block is read before any byte
// is looked at.
size_t bufferPos = LogBufferSize;

// Number of valid bytes in the buffer. Below LogBufferSize after the last
// read: once bufferPos reaches it the log is used up.
size_t bufferEnd = LogBufferSize;

// Log bytes consumed before the buffer's first byte, so that blockOffset +
// bufferPos is the count of bytes consumed so far: the log offset of the byte
// at bufferPos. It starts at 0 - LogBufferSize (in wrapping unsigned
// arithmetic) while bufferPos starts at LogBufferSize with nothing consumed.
uint64_t blockOffset = 0 - uint64_t{LogBufferSize};

// Where the block's CRs and LFs stand, indexed when it is read.
ByteIndex lineEnds;

// NextLogOffsetOf's last search of the buffer.
ByteSearch hint;

// Reads the next block and indexes its CRs and LFs.
void FillBuffer() {
  bufferEnd = ReadBlock(logFile, buffer, LogBufferSize);
  blockOffset += bufferPos;
  bufferPos = 0;
  IndexBytePair(lineEnds, buffer, bufferEnd, CarriageReturn, LineFeed);
  hint.valid = false;
}

// The index of the first CR or LF at or after bufferPos, or bufferEnd.
inline size_t NextLineEnd() {
  return NextMarkedByte(lineEnds, bufferPos);
}

// Consumes `count` bytes at bufferPos.
void Consume(size_t count) {
  bufferPos += count;
}

// ReadLogLine for a line that the fast path does not take: one longer than
// 255 bytes, one that the block's end cuts, or one whose line end is among
// the block's last two bytes. Kept out of line so that the fast path stays
// small.
[[gnu::noinline]] uint64_t ReadLineSlowly(ShortString& text) {
  const uint64_t offset = blockOffset + bufferPos;
  size_t length = 0;
  for (;;) {
    if (bufferPos == LogBufferSize) FillBuffer();
    if (bufferPos == bufferEnd) {
      // The log ends inside this line, which has no line end.
      text.length = static_cast<uint8_t>(length);
      return offset;
    }
    // The text up to the line end or the end of the block; bytes past the
    // 255th are dropped but still consumed and counted.
    const size_t lineEnd = NextLineEnd();
    const size_t run = lineEnd - bufferPos;
    const size_t kept = run < ShortStringCapacity - length ? run : ShortStringCapacity - length;
    CopyShortBytes(text.bytes + length, buffer + bufferPos, kept);
    length += kept;
    Consume(run);
    if (lineEnd < bufferEnd) break;
  }
  text.length = static_cast<uint8_t>(length);

  // The byte at bufferPos is CR or LF. A CR takes an LF right after it along,
  // also when the LF is the first byte of the next block; an LF takes nothing,
  // so LF CR is two line ends.
  if (buffer[bufferPos] == CarriageReturn) {
    Consume(1);
    if (bufferPos == LogBufferSize) FillBuffer();
    if (bufferPos == bufferEnd) return offset;
  }
  if (buffer[bufferPos] == LineFeed) Consume(1);
  return offset;
}

}  // namespace

void PrepareLog(const std::string& logFileName) {
  buffer = static_cast<char*>(GetMemoryBlock(LogBufferSize));
  BindFile(logFile, logFileName);
  bufferPos = LogBufferSize;
  bufferEnd = LogBufferSize;
  blockOffset = 0 - uint64_t{LogBufferSize};
}

void OpenLog() {
  OpenShared(logFile);
  bufferPos = LogBufferSize;
  bufferEnd = LogBufferSize;
  blockOffset = 0 - uint64_t{LogBufferSize};
}

// The used-up test comes before the end test: a full block that has been
// consumed leads to a read, never to the end of the log.
bool AtLogEnd() {
  if (bufferPos == LogBufferSize) FillBuffer();
  return bufferPos == bufferEnd;
}

// Nearly every line lies whole in the block with the byte after its line end
// there too, and is taken in one step. (AtLogEnd has just made sure that the
// block holds the line's first byte.)
uint64_t ReadLogLine(ShortString& text) {
  const size_t lineEnd = NearMarkedByte(lineEnds, bufferPos);
  const size_t run = lineEnd - bufferPos;
  if (run > ShortStringCapacity || lineEnd + 2 > bufferEnd) return ReadLineSlowly(text);
  const uint64_t offset = blockOffset + bufferPos;
  AssignShortBytes(text, buffer + bufferPos, run, LogBufferSize - bufferPos);
  const bool pair = buffer[lineEnd] == CarriageReturn && buffer[lineEnd + 1] == LineFeed;
  Consume(run + (pair ? 2 : 1));
  return offset;
}

uint64_t NextLogOffsetOf(char byte) {
  return blockOffset + FindByteFrom(hint, buffer, bufferEnd, bufferPos, byte);
}

void ReleaseLogBuffer() {
  ReleaseMemoryBlock(buffer);
  buffer = nullptr;
}
