// The line buffer that each line reader keeps: LogBufferSize bytes of the log
// with the log offset of the first; an index of where the buffer's two
// line-end bytes stand, built in one pass when the buffer is filled, so that a
// line end is found with a look at a word or two instead of a search of the
// line's bytes; a hook in the fill, through which an owner indexes what it
// looks for in the same pass; and the fast take of a line that lies whole in
// the buffer. It knows bytes and line ends only. A reader keeps only its own
// rules: when and from where it fills the buffer, where its offsets come
// from, and which bytes end a line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logscan/index_builders.h"
#include "platform/short_string.h"

// The size of a reader's line buffer.
constexpr size_t LogBufferSize = 65520;

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;

// How far NearMarkedByte looks: a line of up to 255 bytes and its line end.
constexpr size_t NearReach = 256;

struct LineEndIndex {
  // Bit i % 64 of word i / 64 is set when byte i of the indexed bytes is one
  // of the two. Bits past `count` are clear, also in the words past the last
  // one that holds indexed bytes, which NearMarkedByte reads.
  uint64_t words[(LogBufferSize + 63) / 64 + NearReach / 64 + 1];
  size_t count = 0;  // number of bytes indexed, at most LogBufferSize
};

// Indexes the `count` bytes (at most LogBufferSize) at `bytes` with
// `builder`, marking every one that is `first` or `second`.
void IndexBytePairWith(const IndexBuilder& builder, LineEndIndex& index, const char* bytes,
                       size_t count, char first, char second);

// The same for the bytes from word `word` on, whose words before it are
// indexed already.
void IndexBytePairFrom(const IndexBuilder& builder, LineEndIndex& index, size_t word,
                       const char* bytes, size_t count, char first, char second);

// The place of the first marked byte at or after `from`, or index.count when
// there is none.
inline size_t NextMarkedByte(const LineEndIndex& index, size_t from) {
  if (from >= index.count) return index.count;
  size_t word = from / 64;
  const size_t lastWord = (index.count - 1) / 64;
  uint64_t bits = index.words[word] & (~uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (word == lastWord) return index.count;
    bits = index.words[++word];
  }
  return word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

// The place of the last marked byte before `to` and at or after `from`, or
// `to` when there is none.
inline size_t LastMarkedByteBefore(const LineEndIndex& index, size_t from, size_t to) {
  if (to <= from) return to;
  size_t word = (to - 1) / 64;
  const size_t firstWord = from / 64;
  uint64_t bits = index.words[word] & (~uint64_t{0} >> (63 - (to - 1) % 64));
  for (;;) {
    if (word == firstWord) bits &= ~uint64_t{0} << (from % 64);
    if (bits != 0) return word * 64 + 63 - static_cast<size_t>(std::countl_zero(bits));
    if (word == firstWord) return to;
    bits = index.words[--word];
  }
}

// NextMarkedByte for the common case of a mark close by: the place of the
// first marked byte at or after `from` (which is at most index.count) when
// one lies within NearReach bytes of it, and otherwise a place more than
// NearReach - 1 bytes past `from`. It reads the five words that cover the
// reach and picks the first that holds a mark without a branch, so the
// varying distance between line ends costs no mispredicted jump.
inline size_t NearMarkedByte(const LineEndIndex& index, size_t from) {
  const uint64_t* words = index.words + from / 64;
  const uint64_t first = words[0] & (~uint64_t{0} << (from % 64));
  // countr_zero gives 64 for a word without a mark.
  size_t place = 256 + static_cast<size_t>(std::countr_zero(words[4]));
  place = words[3] != 0 ? 192 + static_cast<size_t>(std::countr_zero(words[3])) : place;
  place = words[2] != 0 ? 128 + static_cast<size_t>(std::countr_zero(words[2])) : place;
  place = words[1] != 0 ? 64 + static_cast<size_t>(std::countr_zero(words[1])) : place;
  place = first != 0 ? static_cast<size_t>(std::countr_zero(first)) : place;
  return from / 64 * 64 + place;
}

// A reader's line ends as the buffer sees them: the two bytes its index
// marks, CR first, and whether a marked `second` ends a line (brellin's LF)
// or stops a line without ending it (brel-2's 0x1A, which ends the log).
struct LineEndBytes {
  char first;
  char second;
  bool secondEndsLine;
};

struct LineBuffer;

// A hook in the buffer's fill: when set, `indexFill` indexes each fill's
// line ends, and in the same pass what `owner` looks for in its bytes.
struct FillHook {
  void (*indexFill)(void* owner, LineBuffer& buffer, const LineEndBytes& ends);
  void* owner;
};

struct LineBuffer {
  // LogBufferSize bytes, held from TakeLineBuffer to GiveLineBufferBack.
  char* bytes = nullptr;
  // Index of the next byte not yet consumed.
  size_t pos = 0;
  // Number of valid bytes.
  size_t end = 0;
  // Log offset of bytes[0], so that startOffset + pos is the log offset of
  // the next byte not yet consumed.
  uint64_t startOffset = 0;
  // Where the buffer's line-end bytes stand, indexed when it is filled.
  LineEndIndex lineEnds;
  // The hook of the fills, or none.
  FillHook hook{nullptr, nullptr};
  // The number of fills so far, so that what others index of the bytes can
  // tell a new fill.
  uint64_t fills = 0;
};

// Takes the buffer's bytes from the heap; the run ends with 203 when they
// cannot be had.
void TakeLineBuffer(LineBuffer& buffer);

// TakeLineBuffer, but false when the bytes cannot be had (the run goes on).
bool TryTakeLineBuffer(LineBuffer& buffer);

// Gives the buffer's bytes back.
void GiveLineBufferBack(LineBuffer& buffer);

// Makes every fill of the buffer index through `hook`, from the present one
// on.
void SetFillHook(LineBuffer& buffer, const FillHook& hook, const LineEndBytes& ends);

// Makes the buffer hold the `count` bytes just read into it, the first of
// them at log offset `startOffset`, from its first byte on, and indexes them.
void StartFill(LineBuffer& buffer, size_t count, uint64_t startOffset, const LineEndBytes& ends);

// The log offset of the next byte not yet consumed.
inline uint64_t NextByteOffset(const LineBuffer& buffer) {
  return buffer.startOffset + buffer.pos;
}

// The index of the first marked byte at or after pos, or end.
inline size_t NextLineEnd(const LineBuffer& buffer) {
  return NextMarkedByte(buffer.lineEnds, buffer.pos);
}

// Appends the bytes from pos up to `to` to the `length` bytes that `text`
// holds so far, as far as they fit in 255; consumes nothing. Returns how many
// were kept.
inline size_t KeepLineText(const LineBuffer& buffer, size_t to, ShortString& text, size_t length) {
  const size_t run = to - buffer.pos;
  const size_t kept = run < ShortStringCapacity - length ? run : ShortStringCapacity - length;
  CopyShortBytes(text.bytes + length, buffer.bytes + buffer.pos, kept);
  return kept;
}

// A line as the log scan takes it: its text (at most 255 bytes, in the
// reader's buffer or in a string of the reader's own) and the log offset of
// its first byte. The text stays valid until the reader is asked again.
struct LogLine {
  const char* text;
  size_t length;
  uint64_t offset;
};

// The fast take. Nearly every line lies whole in the buffer, at most 255
// bytes long, its line end a marked byte that ends a line and the byte after
// it there too: then `line` shows it where it lies, with no copy, the line
// and its line end are consumed (a CR takes an LF right after it along) and
// the answer is true. Otherwise nothing changes and the reader takes the
// line its own slower way.
inline bool TakeWholeLine(LineBuffer& buffer, const LineEndBytes& ends, LogLine& line) {
  const size_t pos = buffer.pos;
  const size_t lineEnd = NearMarkedByte(buffer.lineEnds, pos);
  const size_t run = lineEnd - pos;
  if (run > ShortStringCapacity || lineEnd + 2 > buffer.end) return false;
  const char endByte = buffer.bytes[lineEnd];
  if (!ends.secondEndsLine && endByte != ends.first) return false;
  line = {buffer.bytes + pos, run, buffer.startOffset + pos};
  const bool pair = endByte == CarriageReturn && buffer.bytes[lineEnd + 1] == LineFeed;
  buffer.pos = lineEnd + (pair ? 2 : 1);
  return true;
}

// Shows a line that a reader took its slower way into `spill`.
inline void ShowSpilledLine(LogLine& line, const ShortString& spill, uint64_t offset) {
  line = {spill.bytes, spill.length, offset};
}

// The fast take into a short string, for ReadLogLine: with 255 bytes
// readable from the line's start, they are copied in one fixed-size move.
inline bool TakeWholeLine(LineBuffer& buffer, const LineEndBytes& ends, ShortString& text,
                          uint64_t& offset) {
  LogLine line;
  if (!TakeWholeLine(buffer, ends, line)) return false;
  const size_t readable = static_cast<size_t>(buffer.bytes + LogBufferSize - line.text);
  AssignShortBytes(text, line.text, line.length, readable);
  offset = line.offset;
  return true;
}
