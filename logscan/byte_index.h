// An index of where two given bytes stand in a buffer of the log, built in
// one pass when the buffer is filled, so that the line readers find each line
// end with a look at a word or two instead of a search of the line's bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "logscan/line_source.h"

struct ByteIndex {
  // Bit i of word i / 64 (bit i % 64) is set when byte i of the indexed bytes
  // is one of the two; bits past `count` are clear.
  uint64_t words[(LogBufferSize + 63) / 64];
  size_t count = 0;  // number of bytes indexed, at most LogBufferSize
};

// Indexes the `count` bytes (at most LogBufferSize) at `bytes`, marking every
// one that is `first` or `second`.
void IndexBytePair(ByteIndex& index, const char* bytes, size_t count, char first, char second);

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
