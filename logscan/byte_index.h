// The line readers' searches of their buffer: an index of where two given
// bytes stand, built in one pass when the buffer is filled, so that each line
// end is found with a look at a word or two instead of a search of the line's
// bytes; and a remembered search for one byte, which serves every line up to
// the byte found.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logscan/line_source.h"

// How far NearMarkedByte looks: a line of up to 255 bytes and its line end.
constexpr size_t NearReach = 256;

struct ByteIndex {
  // Bit i % 64 of word i / 64 is set when byte i of the indexed bytes is one
  // of the two. Bits past `count` are clear, also in the words past the last
  // one that holds indexed bytes, which NearMarkedByte reads.
  uint64_t words[(LogBufferSize + 63) / 64 + NearReach / 64 + 1];
  size_t count = 0;  // number of bytes indexed, at most LogBufferSize
};

// Indexes the `count` bytes (at most LogBufferSize) at `bytes`, marking every
// one that is `first` or `second`, with the widest compares the processor
// has.
void IndexBytePair(ByteIndex& index, const char* bytes, size_t count, char first, char second);

// The compares the index can be built with: 16 bytes at a time, which every
// x86-64 processor has, or 32 with AVX2.
enum class IndexInstructions { Sse2, Avx2 };

// IndexBytePair with the given compares; Avx2 only where ProcessorHasAvx2.
void IndexBytePairWith(IndexInstructions instructions, ByteIndex& index, const char* bytes,
                       size_t count, char first, char second);

bool ProcessorHasAvx2();

// The place of the first marked byte at or after `from`, or index.count when
// there is none.
inline size_t NextMarkedByte(const ByteIndex& index, size_t from) {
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

// NextMarkedByte for the common case of a mark close by: the place of the
// first marked byte at or after `from` (which is at most index.count) when
// one lies within NearReach bytes of it, and otherwise a place more than
// NearReach - 1 bytes past `from`. It reads the five words that cover the
// reach and picks the first that holds a mark without a branch, so the
// varying distance between line ends costs no mispredicted jump.
inline size_t NearMarkedByte(const ByteIndex& index, size_t from) {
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

// The last search for one byte in the buffer: where `byte` first stood at or
// after the place it was searched from, or the buffer's end. Made void with
// each fill.
struct ByteSearch {
  char byte = 0;
  size_t place = 0;
  bool valid = false;
};

// The place of the first `byte` at or after `from` in the `count` bytes at
// `bytes`, or `count` when there is none. Searched again only when the last
// search was for another byte or in an earlier fill, or `from` has passed it.
inline size_t FindByteFrom(ByteSearch& search, const char* bytes, size_t count, size_t from,
                           char byte) {
  if (!search.valid || byte != search.byte || search.place < from) {
    const void* found = std::memchr(bytes + from, byte, count - from);
    search.place =
        found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - bytes) : count;
    search.byte = byte;
    search.valid = true;
  }
  return search.place;
}
