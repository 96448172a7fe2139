// Tests of the chance index built with the line ends for the line filter:
// built by every builder the processor has over every length around their
// compares, the 64-bit words and the buffer's end, against the rule applied
// byte by byte.
#include "logscan/chance_index.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The marker column the tests put markers at: byte 16.
constexpr size_t OpenMarkerColumn = 15;

// The chance places of `bytes` by their rule, one byte at a time: fragment
// A's probe stands there, or the byte is one that a line may start after
// (`first`, `second` or alsoStartsAfter) and a marker's probe stands 16
// bytes on, or (with secondIsChance) the byte is `second`.
std::vector<size_t> ChancePlacesByRule(const std::vector<char>& bytes, char first, char second,
                                       const ChanceProbes& probes) {
  auto stands = [&](size_t i, const TextProbe& probe) {
    return i + probe.lastAt < bytes.size() && bytes[i] == probe.first &&
           bytes[i + probe.lastAt] == probe.last;
  };
  auto startsAfter = [&](size_t i) {
    return bytes[i] == first || bytes[i] == second || bytes[i] == probes.alsoStartsAfter;
  };
  const size_t ahead = probes.markerColumn + 1;
  std::vector<size_t> places;
  for (size_t i = 0; i < bytes.size(); ++i)
    if ((probes.secondIsChance && bytes[i] == second) || stands(i, probes.fragment) ||
        (startsAfter(i) &&
         (stands(i + ahead, probes.markerA) || stands(i + ahead, probes.markerB))))
      places.push_back(i);
  return places;
}

// Indexes `bytes` with the chances of `probes` with every builder, over
// indexes full of marks and chances first, and holds both indexes to the
// answers found without them: the line ends to those of the line buffer's
// own index (tested in line_buffer_test.cc), the chance places listed
// through the held words, which are the words not 0, to the rule applied
// byte by byte.
void ExpectFillMatches(const std::vector<char>& bytes, char first, char second,
                       const ChanceProbes& probes) {
  static LineEndIndex lineEnds;
  IndexBytePairWith(IndexBuilders().front(), lineEnds, bytes.data(), bytes.size(), first, second);
  const std::vector<size_t> expected = ChancePlacesByRule(bytes, first, second, probes);
  for (const IndexBuilder& builder : IndexBuilders()) {
    SCOPED_TRACE(builder.name);
    static LineEndIndex index;
    static ChanceIndex chances;
    const std::vector<char> allMarked(LogBufferSize, first);
    const TextProbe anyFirst{first, first, 0};
    IndexFillWith(builder, index, chances, allMarked.data(), allMarked.size(), first, second,
                  {anyFirst, anyFirst, anyFirst, OpenMarkerColumn, first, true});
    IndexFillWith(builder, index, chances, bytes.data(), bytes.size(), first, second, probes);
    ASSERT_EQ(index.count, lineEnds.count);
    // The words that hold the bytes, and those NearMarkedByte reads past them.
    for (size_t word = 0; word < (bytes.size() + 63) / 64 + NearReach / 64 + 1; ++word)
      ASSERT_EQ(index.words[word], lineEnds.words[word]) << "line-end word " << word;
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
        const TextProbe& b = probes[random() % std::size(probes)];
        const TextProbe& c = probes[random() % std::size(probes)];
        // Both readers' bytes, and a byte that a line may start after
        // besides the line ends, or none, with and without 0x1A a chance.
        ExpectFillMatches(bytes, '\r', '\n', {a, a, a, OpenMarkerColumn, '\n', false});
        ExpectFillMatches(bytes, '\r', '\n', {a, b, c, OpenMarkerColumn, '\r', false});
        ExpectFillMatches(bytes, '\r', 0x1A, {a, b, c, OpenMarkerColumn, '\n', true});
        ExpectFillMatches(bytes, '\r', '\n', {a, b, c, OpenMarkerColumn, 'a', false});
        ExpectFillMatches(bytes, '\r', 0x1A, {a, b, c, OpenMarkerColumn, 0x1A, true});
      }
    }
  }
}

}  // namespace
