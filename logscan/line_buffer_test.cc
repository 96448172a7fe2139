// Tests of the index the line readers find line ends with, and of the chance
// index built with it for the line filter: built by every builder the
// processor has over every length around their compares and the 64-bit
// words, and asked from every place, against a byte-by-byte search.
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

// The chance places of `bytes` by their rule, one byte at a time: fragment
// A's probe stands there, or a marker's does with a line end (`first` or
// `second`) 16 or 17 bytes before, or with the place just before the bytes
// there, or (with secondIsChance) the byte is `second`.
std::vector<size_t> ChancePlacesByRule(const std::vector<char>& bytes, char first, char second,
                                       const ChanceProbes& probes) {
  auto stands = [&](size_t i, const TextProbe& probe) {
    return i + probe.lastAt < bytes.size() && bytes[i] == probe.first &&
           bytes[i + probe.lastAt] == probe.last;
  };
  auto lineEndBack = [&](size_t i, size_t back) {
    if (i + 1 == back) return true;
    return i >= back && (bytes[i - back] == first || bytes[i - back] == second);
  };
  std::vector<size_t> places;
  for (size_t i = 0; i < bytes.size(); ++i)
    if ((probes.secondIsChance && bytes[i] == second) || stands(i, probes.fragment) ||
        ((stands(i, probes.markerA) || stands(i, probes.markerB)) &&
         (lineEndBack(i, OpenMarkerColumn + 1) || lineEndBack(i, OpenMarkerColumn + 2))))
      places.push_back(i);
  return places;
}

// Indexes `bytes` with the chances of `probes` with every builder, over
// indexes full of marks and chances first, and holds both indexes to the
// answers found byte by byte: the line ends asked from every place, the
// chance places listed through the held words, which are the words not 0.
void ExpectFillMatches(const std::vector<char>& bytes, char first, char second,
                       const ChanceProbes& probes) {
  std::vector<size_t> next(bytes.size() + 2, bytes.size());
  for (size_t i = bytes.size(); i-- > 0;)
    next[i] = bytes[i] == first || bytes[i] == second ? i : next[i + 1];
  const std::vector<size_t> expected = ChancePlacesByRule(bytes, first, second, probes);
  for (const IndexBuilder& builder : IndexBuilders()) {
    SCOPED_TRACE(builder.name);
    static LineEndIndex index;
    static ChanceIndex chances;
    const std::vector<char> allMarked(LogBufferSize, first);
    const TextProbe anyFirst{first, first, 0};
    IndexFillWith(builder, index, chances, allMarked.data(), allMarked.size(), first, second,
                  {anyFirst, anyFirst, anyFirst, true});
    IndexFillWith(builder, index, chances, bytes.data(), bytes.size(), first, second, probes);
    ExpectAnswers(index, next);
    std::vector<size_t> places;
    size_t held = 0;
    for (size_t word = 0; word * 64 < bytes.size(); ++word) {
      if (chances.words[word] == 0) continue;
      ASSERT_LT(held, chances.held);
      ASSERT_EQ(chances.heldWords[held++], word);
      for (uint64_t bits = chances.words[word]; bits != 0; bits &= bits - 1)
        places.push_back(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
    }
    ASSERT_EQ(held, chances.held);
    ASSERT_EQ(places, expected);
  }
}

// The chance places of texts of one, two, a few and 255 bytes, the markers
// the same probe or two, over every length around the compares, the words
// and the buffer's end, in bytes drawn from few values (with line ends among
// them) so that places are many, and in bytes where the probes' bytes are
// rare, with whole probes planted alone among them; with both readers'
// line-end bytes, brel-2's 0x1A a chance place.
TEST(ChanceIndex, FindsEveryChancePlaceAtEveryLength) {
  std::mt19937 random(13);
  const TextProbe probes[] = {
      {'a', 'a', 0}, {'a', 'b', 1}, {'a', 'c', 4}, {'c', 'b', 17}, {'b', 'a', 254},
  };
  const size_t lengths[] = {0,  1,   2,   15,  16,  17,  63,   64,
                            65, 127, 200, 255, 256, 320, 4111, LogBufferSize};
  for (bool rare : {false, true}) {
    for (size_t length : lengths) {
      std::vector<char> bytes(length);
      for (char& b : bytes) {
        const unsigned roll = random() % (rare ? 1000 : 9);
        b = roll == 0   ? '\r'
            : roll == 1 ? '\n'
            : roll == 2 ? '\x1A'
            : rare      ? 'z'
                        : static_cast<char>('a' + roll % 3);
      }
      for (size_t planted = 0; rare && planted < length / 200; ++planted) {
        const TextProbe& probe = probes[random() % std::size(probes)];
        const size_t at = random() % length;
        if (at + probe.lastAt >= length) continue;
        bytes[at] = probe.first;
        bytes[at + probe.lastAt] = probe.last;
        if (at > OpenMarkerColumn && random() % 2 == 0) bytes[at - OpenMarkerColumn - 1] = '\n';
      }
      for (const TextProbe& a : probes) {
        SCOPED_TRACE("length " + std::to_string(length) + " last at " + std::to_string(a.lastAt) +
                     (rare ? " rare" : ""));
        ExpectFillMatches(bytes, '\r', '\n', {a, a, a, false});
        const TextProbe& b = probes[random() % std::size(probes)];
        const TextProbe& c = probes[random() % std::size(probes)];
        ExpectFillMatches(bytes, '\r', '\n', {a, b, c, false});
        ExpectFillMatches(bytes, '\r', 0x1A, {a, b, c, true});
      }
    }
  }
}

}  // namespace
