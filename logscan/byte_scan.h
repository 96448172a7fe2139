// The line readers' search for the bytes that end a line: the first byte of a
// buffer range whose value lies below a bound, tested eight bytes at a time
// with plain integer arithmetic. One pass finds CR and LF together, where a
// memchr for each would scan every line twice and pay two start-ups.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Index of the first byte in bytes[from, end) whose unsigned value is below
// `bound` (1 to 128), or `end` when there is none.
inline size_t FindByteBelow(const char* bytes, size_t from, size_t end, uint8_t bound) {
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t Highs = 0x8080808080808080u;
  const uint64_t bounds = Ones * bound;
  size_t at = from;
  if (end - from >= 8) {
    const size_t lastWord = end - 8;
    for (; at <= lastWord; at += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      // The zero-byte test with `bound` in place of 0: the top bit of every
      // byte below the bound is set. A byte's borrow may also flag the byte
      // of next higher significance, so only the least significant flag is
      // sure.
      const uint64_t flags = (word - bounds) & ~word & Highs;
      if (flags == 0) continue;
      if constexpr (std::endian::native == std::endian::little) {
        return at + static_cast<size_t>(std::countr_zero(flags)) / 8;
      } else {
        // There the least significant flag is the word's last byte: the
        // first byte below the bound is looked for among the word's bytes.
        break;
      }
    }
  }
  while (at < end && static_cast<uint8_t>(bytes[at]) >= bound) ++at;
  return at;
}
