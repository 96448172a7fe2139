// The text line reader of brel-2: fills of LogBufferSize bytes, lines split
// at CR, the log ended by the first 0x1A, offsets from the file position.
#include "logscan/text_line_reader.h"

#include "logscan/scan_loop.h"

namespace {

constexpr char EndOfText = 0x1A;

constexpr LineEndBytes TextLineEnds = TextLineReader::endBytes;

// Fills the buffer when all its bytes are delivered; false when the buffer is
// empty and the fill delivered nothing. A fill shorter than the buffer is not
// the last: the next one asks the log again.
// The bytes come from the log's position, or through the reads of the
// reader's region, whose position then plays the file position's part.
bool HaveBytes(TextLineReader& reader) {
  LineBuffer& lines = reader.lines;
  if (lines.pos < lines.end) return true;
  size_t count;
  uint64_t position;
  if (reader.region == nullptr) {
    count = ReadBlock(reader.logFile, lines.bytes, LogBufferSize);
    position = FilePosition(reader.logFile);
  } else {
    count = ReadRegionBlock(*reader.region, lines.bytes);
    position = reader.region->nextPosition;
  }
  StartFill(lines, count, position - count, TextLineEnds);
  return count > 0;
}

// HaveBytes, but no fill is made from `stopAt` on.
bool HaveBytesBefore(TextLineReader& reader, uint64_t stopAt) {
  if (reader.lines.pos < reader.lines.end) return true;
  return NextByteOffset(reader.lines) < stopAt && HaveBytes(reader);
}

// Empties the buffer, so that the next byte is read from the position, which
// is log offset `offset`.
void EmptyBuffer(TextLineReader& reader, uint64_t offset) {
  reader.lines.pos = 0;
  reader.lines.end = 0;
  reader.lines.startOffset = offset;
  ForgetSearches(reader.lines);
}

// ReadLogLine for a line that the fast take leaves: one longer than 255
// bytes, one that the fill's end cuts, one ended by 0x1A, or one whose CR is
// the fill's last byte. Kept out of line so that the fast path stays small.
// No fill is made from `stopAt` on: the line is then left where that fill
// would begin.
[[gnu::noinline]] uint64_t ReadLineSlowly(TextLineReader& reader, ShortString& text,
                                          uint64_t stopAt = UINT64_MAX) {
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

}  // namespace

void PrepareLog(TextLineReader& reader, const std::string& logFileName) {
  TakeLineBuffer(reader.lines);
  BindFile(reader.logFile, logFileName);
  EmptyBuffer(reader, 0);
}

void OpenLog(TextLineReader& reader) {
  EmptyBuffer(reader, 0);
  OpenTextForReading(reader.logFile);
}

// A 0x1A next ends the log; it is never consumed, so the answer stays true.
bool AtLogEnd(TextLineReader& reader) {
  return !HaveBytes(reader) || reader.lines.bytes[reader.lines.pos] == EndOfText;
}

// AtLogEnd has just found the line's first byte at pos.
uint64_t ReadLogLine(TextLineReader& reader, ShortString& text) {
  uint64_t offset;
  if (TakeWholeLine(reader.lines, TextLineEnds, text, offset)) return offset;
  return ReadLineSlowly(reader, text);
}

bool TakeLogLine(TextLineReader& reader, LogLine& line) {
  if (TakeWholeLine(reader.lines, TextLineEnds, line)) return true;
  ShowSpilledLine(line, reader.spill, ReadLineSlowly(reader, reader.spill));
  return ReadsGoOn(reader.region);
}

// A byte starts a line when the bytes before it are a CR that no LF follows,
// or a CR and an LF: only a CR ends a line, taking an LF after it along.
void StartRegionScan(TextLineReader& reader, LogRegionReads& reads, uint64_t start,
                     uint64_t limit) {
  reader.region = &reads;
  EmptyBuffer(reader, start);
  if (start == 0) return;
  char before[2];
  if (!ReadBytesBefore(reads, start, before)) return;
  if (before[0] == CarriageReturn && before[1] == LineFeed) return;
  if (AtLogEnd(reader)) return;
  LineBuffer& lines = reader.lines;
  if (before[1] == CarriageReturn) {
    if (lines.bytes[lines.pos] == LineFeed) ++lines.pos;
    return;
  }
  ReadLineSlowly(reader, reader.spill, limit);
}

void ReleaseLogBuffer(TextLineReader& reader) {
  GiveLineBufferBack(reader.lines);
}

[[gnu::flatten]] LogRecordList ScanLog(TextLineReader& reader, const LogScanTexts& texts) {
  return ScanLogWith(reader, texts);
}

void MoveToLogLine(TextLineReader& reader, uint64_t offset) {
  MoveFilePosition(reader.logFile, offset);
  EmptyBuffer(reader, offset);
}
