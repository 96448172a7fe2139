// Tests of the index the line readers find line ends with: built by every
// builder the processor has over every length around their compares and the
// 64-bit words, and asked from every place, against a byte-by-byte search.
#include "logscan/line_buffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Asks `index` from every place for the answers in `next`.
void ExpectAnswers(const LineEndIndex& index, const std::vector<size_t>& next) {
  const size_t length = next.size() - 2;
  for (size_t from = 0; from < next.size(); ++from) {
    ASSERT_EQ(NextMarkedByte(index, from), next[from]) << "length " << length << " from " << from;
    // Near: the same answer within its reach, and a place past the reach
    // when the next mark lies beyond it or there is none.
    if (from > length) continue;
    const size_t near = NearMarkedByte(index, from);
    if (next[from] < length && next[from] - from < NearReach)
      ASSERT_EQ(near, next[from]) << "length " << length << " from " << from;
    else
      ASSERT_GE(near - from, NearReach) << "length " << length << " from " << from;
  }
}

// Builds the index of `bytes` and asks it from every place, against the
// answers found byte by byte from the end: the next place holding `first` or
// `second`, or the length. The index is first built over a buffer full of
// marks, so that marks left from an earlier fill would show. Each way of
// building it that the processor has is checked.
void ExpectIndexMatches(const std::vector<char>& bytes, char first, char second) {
  std::vector<size_t> next(bytes.size() + 2, bytes.size());
  for (size_t i = bytes.size(); i-- > 0;)
    next[i] = bytes[i] == first || bytes[i] == second ? i : next[i + 1];
  for (const IndexBuilder& builder : IndexBuilders()) {
    SCOPED_TRACE(builder.name);
    static LineEndIndex index;
    const std::vector<char> allMarked(LogBufferSize, first);
    IndexBytePairWith(builder, index, allMarked.data(), allMarked.size(), first, second);
    IndexBytePairWith(builder, index, bytes.data(), bytes.size(), first, second);
    ExpectAnswers(index, next);
  }
}

TEST(LineEndIndex, FindsEveryMarkedByteAtEveryLength) {
  // Lengths around the 16-byte compares, the 64-byte words and the buffer's
  // end, which falls 48 bytes into a word; marks are sparse enough that runs
  // of empty words occur.
  std::mt19937 random(7);
  const size_t lengths[] = {0,   1,   15,  16,  17,  63,   64,   65,    127,
                            128, 129, 200, 640, 655, 4096, 4111, 65519, LogBufferSize};
  for (size_t length : lengths) {
    std::vector<char> bytes(length);
    for (char& b : bytes) {
      const unsigned roll = random() % 400;
      b = roll == 0 ? '\r' : roll == 1 ? '\n' : roll == 2 ? '\x1A' : 'a' + random() % 26;
    }
    ExpectIndexMatches(bytes, '\r', '\n');
    ExpectIndexMatches(bytes, '\r', 0x1A);
  }
}

TEST(LineEndIndex, EveryByteValue) {
  // Bytes of every value, the marked ones among them, so that no value is
  // taken for one of the two (nor a neighbour of a marked byte).
  std::mt19937 random(11);
  std::vector<char> bytes(4096);
  for (char& b : bytes) b = static_cast<char>(random() % 256);
  ExpectIndexMatches(bytes, '\r', '\n');
  ExpectIndexMatches(bytes, '\r', 0x1A);
  ExpectIndexMatches(bytes, '\x01', '\x11');
  ExpectIndexMatches(bytes, '\r', '\x8A');
  ExpectIndexMatches(bytes, '\0', '\x80');
  ExpectIndexMatches(bytes, '\x7F', '\xFF');
}

TEST(LineEndIndex, MarksAtTheEdges) {
  // Marked bytes first and last in a word, in a compare, and at the very end.
  std::vector<char> bytes(LogBufferSize, 'a');
  for (size_t at : {size_t{0}, size_t{15}, size_t{16}, size_t{63}, size_t{64}, size_t{127},
                    size_t{65471}, size_t{65472}, LogBufferSize - 1})
    bytes[at] = '\n';
  ExpectIndexMatches(bytes, '\r', '\n');

  // Every byte marked, and a byte equal to both wanted bytes; high bytes
  // compare as bytes, not as signed numbers.
  ExpectIndexMatches(std::vector<char>(130, '\r'), '\r', '\n');
  ExpectIndexMatches(std::vector<char>(70, '\xFF'), '\xFF', '\xFF');
  ExpectIndexMatches(std::vector<char>(70, '\x7F'), '\xFF', '\x80');
}

}  // namespace
