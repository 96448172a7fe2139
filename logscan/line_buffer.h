// The line buffer that each line reader keeps: LogBufferSize bytes of the log
// with the log offset of the first; an index of where the buffer's two
// line-end bytes stand, built in one pass when the buffer is filled, so that a
// line end is found with a look at a word or two instead of a search of the
// line's bytes; in the same pass, for the line filter, an index of the places
// where a line may open or close; and the fast take of a line that lies whole
// in the buffer. A reader keeps only its own rules: when and from where it
// fills the buffer, where its offsets come from, and which bytes end a line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/short_string.h"

// The size of a reader's line buffer.
constexpr size_t LogBufferSize = 65520;

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;

// 0-based index of byte 16, the only place an opening marker is looked for
// (bytes 1 to 15 hold the timestamp and the byte after it): the line
// examination's rule, and where the chance index looks for markers.
constexpr size_t OpenMarkerColumn = 15;

// How far NearMarkedByte looks: a line of up to 255 bytes and its line end.
constexpr size_t NearReach = 256;

struct LineEndIndex {
  // Bit i % 64 of word i / 64 is set when byte i of the indexed bytes is one
  // of the two. Bits past `count` are clear, also in the words past the last
  // one that holds indexed bytes, which NearMarkedByte reads.
  uint64_t words[(LogBufferSize + 63) / 64 + NearReach / 64 + 1];
  size_t count = 0;  // number of bytes indexed, at most LogBufferSize
};

// The two bytes of a text that its candidates are compared on: its first
// and a later one (lastAt, below the text's length and 256; 0 for a text of
// one byte).
struct TextProbe {
  char first;
  char last;
  size_t lastAt;
};

// The probes of the places in a fill where a line may open or close: the two
// markers (they may be the same probe), which count only where a line's
// byte 16 may stand, and the fragment the fill is keyed on, which counts
// anywhere.
struct ChanceProbes {
  TextProbe markerA;
  TextProbe markerB;
  TextProbe fragment;
  // Whether a place holding the line-end index's second byte is a chance
  // place too: brel-2's 0x1A, which ends the log.
  bool secondIsChance;
};

// The largest lastAt of the probes: how far past a place the compares read.
inline size_t ChanceReach(const ChanceProbes& probes) {
  size_t reach =
      probes.markerA.lastAt > probes.markerB.lastAt ? probes.markerA.lastAt : probes.markerB.lastAt;
  return reach > probes.fragment.lastAt ? reach : probes.fragment.lastAt;
}

// The chance places of a fill: where the keyed fragment's probe stands;
// where a marker's probe stands with a line end (a byte of the line-end
// index) OpenMarkerColumn + 1 or + 2 bytes before it, as a line's byte 16 has
// it after a CR, an LF or a CR LF, a line end being taken to stand just
// before the fill, where a line may start; and with secondIsChance where the
// second line-end byte stands.
struct ChanceIndex {
  // Bit i % 64 of word i / 64 is set when place i is a chance place.
  uint64_t words[(LogBufferSize + 63) / 64];
  // The numbers of the words that are not 0, in order, `held` of them.
  uint16_t heldWords[(LogBufferSize + 63) / 64];
  size_t held = 0;
};

// The bits of the 64 places of a group at which a line end stands `back`
// bytes before, from the line-end bits of the group (`lineEnds`) and of the
// one before (`lineEndsBefore`).
template <size_t back>
inline uint64_t LineEndsBack(uint64_t lineEnds, uint64_t lineEndsBefore) {
  static_assert(back >= 1 && back <= 63);
  return lineEnds << back | lineEndsBefore >> (64 - back);
}

// Keeps what a builder found in group `group` of a fill: the line-end bits
// `lineEnds`, and the chance bits made of the places where a marker's probe
// stands (`markers`), where the keyed fragment's does (`fragment`) and, with
// secondIsChance, where the second line-end byte does (`second`, else 0).
// `lineEndsBefore` holds the line-end bits of the group before and becomes
// those of this one; `held` counts the words not 0 so far (kept by the
// builder in a register, not in chances.held, which the stores to the words
// could change).
inline void KeepGroup(uint64_t* lineEndWords, ChanceIndex& chances, size_t& held, size_t group,
                      uint64_t lineEnds, uint64_t markers, uint64_t fragment, uint64_t second,
                      uint64_t& lineEndsBefore) {
  const uint64_t lineStarts = LineEndsBack<OpenMarkerColumn + 1>(lineEnds, lineEndsBefore) |
                              LineEndsBack<OpenMarkerColumn + 2>(lineEnds, lineEndsBefore);
  const uint64_t bits = (markers & lineStarts) | fragment | second;
  lineEndWords[group] = lineEnds;
  lineEndsBefore = lineEnds;
  chances.words[group] = bits;
  chances.heldWords[held] = static_cast<uint16_t>(group);
  held += bits != 0 ? 1 : 0;
}

// The line-end bits taken to stand before a fill's first group: one just
// before its first byte.
constexpr uint64_t LineEndBeforeFill = uint64_t{1} << 63;

// A way to build the indexes of a fill with the processor's compares:
// - indexWords fills the words for the whole 64-byte groups of the `count`
//   bytes at `bytes`, marking every byte that is `first` or `second`, and
//   returns how many words it filled (count / 64).
// - indexFill does the same for the first `groups` groups of 64 bytes and
//   finds their chance places with `probes`, by KeepGroup from the first
//   group on, and returns how many words it held; the compares of the last
//   group read up to ChanceReach bytes past it, which the bytes must hold.
struct IndexBuilder {
  const char* name;
  size_t (*indexWords)(uint64_t* words, const char* bytes, size_t count, char first, char second);
  size_t (*indexFill)(uint64_t* lineEndWords, ChanceIndex& chances, const char* bytes,
                      size_t groups, char first, char second, const ChanceProbes& probes);
};

// The builder that every processor has: eight bytes at a time in a 64-bit
// word (line_buffer.cc).
extern const IndexBuilder PortableIndexBuilder;

// The builders this program can use on this processor: the portable one,
// then those of the processor's own vector compares that it has, widest
// last. They come from the variant file that the build chose for the
// processor: line_buffer_x86_64.cc (SSE2, and AVX2 and AVX-512 where the
// processor has them), line_buffer_aarch64.cc (NEON) or
// line_buffer_other.cc (none).
std::span<const IndexBuilder> IndexBuilders();

// The environment variable with which a developer names the builder that
// every fill of a run takes, one of the names of IndexBuilders(); unset or
// empty, the widest.
constexpr const char* IndexBuilderVariable = "BREL_INDEX_BUILDER";

// Makes every fill from now on take the builder named `name` (empty: the
// widest), before any thread scans. Returns an empty text, or, where this
// processor has no builder of that name (nothing changed), why: "no index
// builder "avx512" on this processor; it has: portable sse2 avx2".
std::string ChooseIndexBuilder(std::string_view name);

// Indexes the `count` bytes (at most LogBufferSize) at `bytes` with
// `builder`, marking every one that is `first` or `second`.
void IndexBytePairWith(const IndexBuilder& builder, LineEndIndex& index, const char* bytes,
                       size_t count, char first, char second);

// IndexBytePairWith, and the chance places of the same bytes in `chances`:
// the builder takes the whole groups whose compares stay within the bytes,
// the last places are taken one at a time.
void IndexFillWith(const IndexBuilder& builder, LineEndIndex& index, ChanceIndex& chances,
                   const char* bytes, size_t count, char first, char second,
                   const ChanceProbes& probes);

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

// The fills between two in which the chance places are keyed on the
// fragment that was the more common when last counted, so that a change
// in how often each occurs is seen.
constexpr uint32_t KeyTrialFills = 64;

// How the chance places of each fill are keyed. A line can close only when
// it holds both fragments, so a fill is keyed on one of them: on the one
// with which the last fill keyed on it held fewer words of chances (the
// markers' places being the same with either), and every KeyTrialFills
// fills on the other, which counts it afresh. With one key alone (no line
// can close) every fill takes it.
struct ChanceKeying {
  // The probes of a fill keyed on fragment A (0) or B (1).
  ChanceProbes probes[2];
  bool twoKeys;
  // The fragment the present fill is keyed on.
  size_t key;
  // The words of chances held by the last fill keyed on each fragment.
  size_t held[2];
  // The fills keyed on `key` in a row.
  uint32_t fillsOnKey;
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
  // Set by a line filter: the keying of the chance places, which are then
  // indexed with the line ends in the same pass at each fill.
  bool withChances = false;
  ChanceKeying keying{};
  ChanceIndex chances;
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

// Makes every fill of the buffer index its chance places, keyed by
// `keying`, along with its line ends, from the present one on.
void IndexChancesFrom(LineBuffer& buffer, const ChanceKeying& keying, const LineEndBytes& ends);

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
