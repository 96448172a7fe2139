// Tests that hold for both line readers, typed over the two: a log read from
// a pipe, random logs against the byte-by-byte model of each reader's rule
// (also with host reads cut short). Each reader's own line rules are tested
// in its own file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "logscan/block_line_reader.h"
#include "logscan/text_line_reader.h"
#include "tests/line_source_testing.h"

namespace {

template <typename Reader>
class LineReader : public testing::Test {};

// Each reader with the model of its rule, whether its logs may hold a 0x1A
// anywhere (brel-2's log ends at the first one, so its random logs get at
// most one, in their second half), and how many short host reads it makes
// (brellin's log ends at the first).
template <typename Reader>
struct ReaderRule;
template <>
struct ReaderRule<BlockLineReader> {
  static std::vector<DeliveredLine> Lines(const RuleFill& fill) { return BlockRuleLines(fill); }
  static constexpr bool endOfTextAnywhere = true;
  static constexpr int shortFills = 1;
};
template <>
struct ReaderRule<TextLineReader> {
  static std::vector<DeliveredLine> Lines(const RuleFill& fill) { return TextRuleLines(fill); }
  static constexpr bool endOfTextAnywhere = false;
  static constexpr int shortFills = 3;
};

// The random log of `seed` for a Reader.
template <typename Reader>
std::string RandomLogFor(unsigned seed) {
  std::string log = RandomLog(seed, ReaderRule<Reader>::endOfTextAnywhere);
  std::mt19937 random(seed);
  if (!ReaderRule<Reader>::endOfTextAnywhere && seed % 2 == 0)
    log[log.size() / 2 + random() % (log.size() / 2)] = '\x1A';
  return log;
}

using Readers = testing::Types<BlockLineReader, TextLineReader>;
TYPED_TEST_SUITE(LineReader, Readers);

// A pipe delivers its bytes in pieces: the blocks are still filled whole,
// and the text reader's offsets come from the position the platform layer
// keeps, with no seek on the pipe.
TYPED_TEST(LineReader, ReadsALogFromAPipe) {
  std::string log;
  std::vector<DeliveredLine> lines;
  MakeNumberedLog(20000, log, lines);
  ExpectSameLines(ReadLinesThroughPipe<TypeParam>(log), lines);
}

// Random logs read whole from a file, and, for odd seeds, with host reads
// cut short first (a short block read ends brellin's log; brel-2 reads
// on), give the lines of the reader's rule read the same way.
TYPED_TEST(LineReader, MatchesTheByteRuleOnRandomLogs) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string log = RandomLogFor<TypeParam>(seed);
    if (seed % 2 == 0) {
      ExpectSameLines(ReadLinesOf<TypeParam>(log),
                      ReaderRule<TypeParam>::Lines(FillsFromString(log)));
      continue;
    }
    std::mt19937 random(seed);
    std::vector<size_t> fillSizes;
    for (int i = 0; i < ReaderRule<TypeParam>::shortFills; ++i)
      fillSizes.push_back(random() % 2 == 0 ? 1 + random() % 20
                                            : 1 + random() % (LogBufferSize / 2));
    ExpectSameLines(ReadLinesWithShortFills<TypeParam>(log, fillSizes),
                    ReaderRule<TypeParam>::Lines(FillsFromString(log, fillSizes)));
  }
}

}  // namespace
