// Tests of the line readers' byte scan against a plain byte-by-byte search.
#include "logscan/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Holds FindByteBelow first to fixed cases with known answers, then to this reference loop on
// random buffers. Bytes are compared unsigned, so 0x80 and above do not pass for small values, and
// a search that finds nothing returns `end`.
size_t FindByteBelowOneByOne(const std::string& bytes, size_t from, size_t end, uint8_t bound) {
  while (from < end && static_cast<uint8_t>(bytes[from]) >= bound) ++from;
  return from;
}

TEST(ByteScan, FindsTheFirstByteBelowTheBound) {
  struct Case {
    const char* id;
    std::string bytes;
    size_t from;
    uint8_t bound;
    // Counted from the start of `bytes`, not from `from`; the length when no byte is below the
    // bound.
    size_t expected;
  };
  using namespace std::string_literals;
  // The `s` suffix in borrowAboveANul keeps the bytes after the NUL: 14 in all. From 3 the search
  // must ignore the NUL at 2 and pass 0x0E, which equals the bound, so it returns 14.
  const Case cases[] = {
      {"empty", "", 0, 0x0E, 0},
      {"none", "abcdefghijklmnopqrstuvwxyz", 0, 0x0E, 26},
      {"firstByte", "\rabcdefghij", 0, 0x0E, 0},
      {"inTail", "abcdefghij\n", 0, 0x0E, 10},
      {"lastOfWord", "abcdefg\rhijklmnop", 0, 0x0E, 7},
      {"firstOfSecondWord", "abcdefgh\nijklmnop", 0, 0x0E, 8},
      {"boundItselfIsNotBelow", "abcdefgh\x0E\x0E\x0E\x0E\x0E\x0E\x0E\x0E", 0, 0x0E, 16},
      {"highBytesAreNotBelow", "\x80\xFF\x8D\x8A\x90\xFE\xC3\xA9\x0D", 0, 0x0E, 8},
      {"borrowAboveANul", "ab\0\x0Eqrstuvwxyz"s, 3, 0x0E, 14},
      {"fromInsideAWord", "\rbcdefgh\nabcdefg", 1, 0x0E, 8},
      {"crAfterTwoWords", "abcdefghijklmn\r", 0, 0x0E, 14},
      {"textReaderBound", "abcdefghij\x1A\rk", 0, 0x1B, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FindByteBelow(c.bytes.data(), c.from, c.bytes.size(), c.bound), c.expected);
  }
  // An end short of the buffer is never passed.
  EXPECT_EQ(FindByteBelow("abcdefghijklmnop\r", 0, 12, 0x0E), 12u);
}

// Random bytes of every value, dense in the bytes near the bounds, searched
// from every start.
TEST(ByteScan, AgreesWithAByteByByteSearch) {
  // The fixed seed repeats the same buffers each run, so a failing round can be replayed.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 69, the empty buffer included.
    std::string bytes(random() % 70, '\0');
    for (char& byte : bytes) {
      const unsigned pick = random() % 4;
      byte = static_cast<char>(pick == 0 ? random() % 256 : pick == 1 ? random() % 0x20 : 'a');
    }
    // Bound 1 matches only NUL; 0x80 matches every byte with a clear top bit.
    for (uint8_t bound : {uint8_t{0x0E}, uint8_t{0x1B}, uint8_t{1}, uint8_t{0x80}}) {
      // `from` equal to the size is an empty range, which must return the size.
      for (size_t from = 0; from <= bytes.size(); ++from) {
        SCOPED_TRACE("round " + std::to_string(round) + " bound " + std::to_string(bound) +
                     " from " + std::to_string(from));
        ASSERT_EQ(FindByteBelow(bytes.data(), from, bytes.size(), bound),
                  FindByteBelowOneByOne(bytes, from, bytes.size(), bound));
      }
    }
  }
}

}  // namespace
