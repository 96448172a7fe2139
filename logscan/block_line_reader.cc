// The block line reader of brellin: blocks of LogBufferSize bytes, lines
// split at CR LF, CR or LF, offsets counted by the reader.
#include "logscan/block_line_reader.h"

#include "logscan/log_scan.h"

namespace {

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;

// Reads the next block and indexes its CRs and LFs.
void FillBuffer(BlockLineReader& reader) {
  reader.bufferEnd = ReadBlock(reader.logFile, reader.buffer, LogBufferSize);
  reader.blockOffset += reader.bufferPos;
  reader.bufferPos = 0;
  IndexBytePair(reader.lineEnds, reader.buffer, reader.bufferEnd, CarriageReturn, LineFeed);
  reader.hint.valid = false;
}

// Puts the reader where nothing is read yet and the next byte consumed has
// log offset `offset`.
void StartAt(BlockLineReader& reader, uint64_t offset) {
  reader.bufferPos = LogBufferSize;
  reader.bufferEnd = LogBufferSize;
  reader.blockOffset = offset - LogBufferSize;
  reader.hint.valid = false;
}

// ReadLogLine for a line that the fast path does not take: one longer than
// 255 bytes, one that the block's end cuts, or one whose line end is among
// the block's last two bytes. Kept out of line so that the fast path stays
// small.
[[gnu::noinline]] uint64_t ReadLineSlowly(BlockLineReader& reader, ShortString& text) {
  const uint64_t offset = reader.blockOffset + reader.bufferPos;
  size_t length = 0;
  for (;;) {
    if (reader.bufferPos == LogBufferSize) FillBuffer(reader);
    if (reader.bufferPos == reader.bufferEnd) {
      // The log ends inside this line, which has no line end.
      text.length = static_cast<uint8_t>(length);
      return offset;
    }
    // The text up to the line end or the end of the block; bytes past the
    // 255th are dropped but still consumed and counted.
    const size_t lineEnd = NextMarkedByte(reader.lineEnds, reader.bufferPos);
    const size_t run = lineEnd - reader.bufferPos;
    const size_t kept = run < ShortStringCapacity - length ? run : ShortStringCapacity - length;
    CopyShortBytes(text.bytes + length, reader.buffer + reader.bufferPos, kept);
    length += kept;
    reader.bufferPos += run;
    if (lineEnd < reader.bufferEnd) break;
  }
  text.length = static_cast<uint8_t>(length);

  // The byte at bufferPos is CR or LF. A CR takes an LF right after it along,
  // also when the LF is the first byte of the next block; an LF takes nothing,
  // so LF CR is two line ends.
  if (reader.buffer[reader.bufferPos] == CarriageReturn) {
    reader.bufferPos += 1;
    if (reader.bufferPos == LogBufferSize) FillBuffer(reader);
    if (reader.bufferPos == reader.bufferEnd) return offset;
  }
  if (reader.buffer[reader.bufferPos] == LineFeed) reader.bufferPos += 1;
  return offset;
}

}  // namespace

void PrepareLog(BlockLineReader& reader, const std::string& logFileName) {
  reader.buffer = static_cast<char*>(GetMemoryBlock(LogBufferSize));
  BindFile(reader.logFile, logFileName);
  StartAt(reader, 0);
}

void OpenLog(BlockLineReader& reader) {
  OpenShared(reader.logFile);
  StartAt(reader, 0);
}

// The used-up test comes before the end test: a full block that has been
// consumed leads to a read, never to the end of the log.
bool AtLogEnd(BlockLineReader& reader) {
  if (reader.bufferPos == LogBufferSize) FillBuffer(reader);
  return reader.bufferPos == reader.bufferEnd;
}

// Nearly every line lies whole in the block with the byte after its line end
// there too, and is taken in one step. (AtLogEnd has just made sure that the
// block holds the line's first byte.)
uint64_t ReadLogLine(BlockLineReader& reader, ShortString& text) {
  const size_t pos = reader.bufferPos;
  const size_t lineEnd = NearMarkedByte(reader.lineEnds, pos);
  const size_t run = lineEnd - pos;
  if (run > ShortStringCapacity || lineEnd + 2 > reader.bufferEnd)
    return ReadLineSlowly(reader, text);
  const uint64_t offset = reader.blockOffset + pos;
  AssignShortBytes(text, reader.buffer + pos, run, LogBufferSize - pos);
  const bool pair =
      reader.buffer[lineEnd] == CarriageReturn && reader.buffer[lineEnd + 1] == LineFeed;
  reader.bufferPos = lineEnd + (pair ? 2 : 1);
  return offset;
}

uint64_t NextLogOffsetOf(BlockLineReader& reader, char byte) {
  return reader.blockOffset +
         FindByteFrom(reader.hint, reader.buffer, reader.bufferEnd, reader.bufferPos, byte);
}

void ReleaseLogBuffer(BlockLineReader& reader) {
  ReleaseMemoryBlock(reader.buffer);
  reader.buffer = nullptr;
}

LogRecordList ScanLog(BlockLineReader& reader, const LogScanTexts& texts) {
  return ScanLogWith(reader, texts);
}

void MoveToLogLine(BlockLineReader& reader, uint64_t offset) {
  MoveFilePosition(reader.logFile, offset);
  StartAt(reader, offset);
}
