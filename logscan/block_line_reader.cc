// The block line reader of brellin: blocks of LogBufferSize bytes, lines
// split at CR LF, CR or LF, offsets counted by the reader.
#include "logscan/block_line_reader.h"

#include "logscan/scan_loop.h"

namespace {

constexpr LineEndBytes BlockLineEnds = BlockLineReader::endBytes;

// Reads the next block, which starts where the bytes consumed so far end:
// from the log's position, or through the reads of the reader's region.
void FillBuffer(BlockLineReader& reader) {
  LineBuffer& lines = reader.lines;
  const size_t count = reader.region == nullptr
                           ? ReadBlock(reader.logFile, lines.bytes, LogBufferSize)
                           : ReadRegionBlock(*reader.region, lines.bytes);
  StartFill(lines, count, NextByteOffset(lines), BlockLineEnds);
}

// Puts the reader where nothing is read yet and the next byte consumed has
// log offset `offset`.
void StartAt(BlockLineReader& reader, uint64_t offset) {
  LineBuffer& lines = reader.lines;
  lines.pos = LogBufferSize;
  lines.end = LogBufferSize;
  lines.startOffset = offset - LogBufferSize;
  ForgetSearches(lines);
}

// Reads the next block unless it would start at or after `stopAt`; false
// when it was not read.
bool FillBufferBefore(BlockLineReader& reader, uint64_t stopAt) {
  if (NextByteOffset(reader.lines) >= stopAt) return false;
  FillBuffer(reader);
  return true;
}

// ReadLogLine for a line that the fast take leaves: one longer than 255
// bytes, one that the block's end cuts, or one whose line end is among the
// block's last two bytes. Kept out of line so that the fast path stays small.
// No block is read from `stopAt` on: the line is then left where that block
// would begin.
[[gnu::noinline]] uint64_t ReadLineSlowly(BlockLineReader& reader, ShortString& text,
                                          uint64_t stopAt = UINT64_MAX) {
  LineBuffer& lines = reader.lines;
  const uint64_t offset = NextByteOffset(lines);
  size_t length = 0;
  for (;;) {
    if (lines.pos == LogBufferSize && !FillBufferBefore(reader, stopAt)) {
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
    if (lines.pos == LogBufferSize && !FillBufferBefore(reader, stopAt)) return offset;
    if (lines.pos == lines.end) return offset;
  }
  if (lines.bytes[lines.pos] == LineFeed) lines.pos += 1;
  return offset;
}

}  // namespace

void PrepareLog(BlockLineReader& reader, const std::string& logFileName) {
  TakeLineBuffer(reader.lines);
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
  if (reader.lines.pos == LogBufferSize) FillBuffer(reader);
  return reader.lines.pos == reader.lines.end;
}

// AtLogEnd has just made sure that the block holds the line's first byte.
uint64_t ReadLogLine(BlockLineReader& reader, ShortString& text) {
  uint64_t offset;
  if (TakeWholeLine(reader.lines, BlockLineEnds, text, offset)) return offset;
  return ReadLineSlowly(reader, text);
}

bool TakeLogLine(BlockLineReader& reader, LogLine& line) {
  if (TakeWholeLine(reader.lines, BlockLineEnds, line)) return true;
  ShowSpilledLine(line, reader.spill, ReadLineSlowly(reader, reader.spill));
  return ReadsGoOn(reader.region);
}

// A byte starts a line when the byte before it is an LF, or a CR that no LF
// follows: a CR and an LF always end a line.
void StartRegionScan(BlockLineReader& reader, LogRegionReads& reads, uint64_t start,
                     uint64_t limit) {
  reader.region = &reads;
  StartAt(reader, start);
  if (start == 0) return;
  char before[2];
  if (!ReadBytesBefore(reads, start, before) || before[1] == LineFeed) return;
  if (AtLogEnd(reader)) return;
  LineBuffer& lines = reader.lines;
  if (before[1] == CarriageReturn) {
    if (lines.bytes[lines.pos] == LineFeed) lines.pos += 1;
    return;
  }
  ReadLineSlowly(reader, reader.spill, limit);
}

void ReleaseLogBuffer(BlockLineReader& reader) {
  GiveLineBufferBack(reader.lines);
}

[[gnu::flatten]] LogRecordList ScanLog(BlockLineReader& reader, const LogScanTexts& texts) {
  return ScanLogWith(reader, texts);
}

void MoveToLogLine(BlockLineReader& reader, uint64_t offset) {
  MoveFilePosition(reader.logFile, offset);
  StartAt(reader, offset);
}
