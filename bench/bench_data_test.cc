// The benchmark data holds what its facts say: the size asked for, the LF
// twin of the same lines, the opening and closing lines that the log phase's
// rule finds, and, for the realistic log, the line lengths, the share of
// lines with an `S` or an `L`, the decoys and a first session without its
// opening line.
#include "bench/bench_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/byte_comparison.h"

namespace {

constexpr std::string_view MarkerA = "Session opened by ";
constexpr std::string_view MarkerB = "Line ";
constexpr std::string_view FragmentA = "Session closed";
constexpr std::string_view FragmentB = "online time";

// What the lines of a CR LF log are, counted by the log phase's rule: a
// marker at byte 16, fragment B first occurring after fragment A's first.
struct Counted {
  uint64_t lines = 0;
  uint64_t opening = 0;
  uint64_t closing = 0;
  uint64_t fragmentAAlone = 0;  // fragment A, but no closing line
  uint64_t markerAway = 0;      // a marker's text, but not at byte 16
  uint64_t markerLetters = 0;
  uint64_t shortest = UINT64_MAX;
  uint64_t longest = 0;
  uint64_t firstOpening = UINT64_MAX;  // line numbers
  uint64_t firstClosing = UINT64_MAX;
  bool allEndInCrLf = true;
};

Counted CountLines(std::string_view log) {
  Counted c;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == log.npos) end = log.size() - 1;
    const uint64_t length = end + 1 - start;
    c.allEndInCrLf = c.allEndInCrLf && end > start && log[end - 1] == '\r' && log[end] == '\n';
    std::string_view text = log.substr(start, length - 2);
    c.shortest = std::min(c.shortest, length);
    c.longest = std::max(c.longest, length);
    const std::string_view atOpenColumn = text.size() > 15 ? text.substr(15) : "";
    if (atOpenColumn.starts_with(MarkerA) || atOpenColumn.starts_with(MarkerB)) {
      c.opening += 1;
      c.firstOpening = std::min(c.firstOpening, c.lines);
    }
    const size_t a = text.find(FragmentA);
    const size_t b = text.find(FragmentB);
    if (a != text.npos && b != text.npos && a < b) {
      c.closing += 1;
      c.firstClosing = std::min(c.firstClosing, c.lines);
    } else if (a != text.npos) {
      c.fragmentAAlone += 1;
    }
    const size_t awayA = text.find(MarkerA, 16);
    const size_t awayB = text.find(MarkerB, 16);
    if (awayA != text.npos || awayB != text.npos) c.markerAway += 1;
    if (text.find_first_of("SL") != text.npos) c.markerLetters += 1;
    c.lines += 1;
    start = end + 1;
  }
  return c;
}

TEST(BenchData, LogsHoldWhatTheirFactsSay) {
  constexpr uint64_t Size = uint64_t{1} << 20;
  for (LogKind kind : {LogKind::Sparse, LogKind::Realistic}) {
    const bool realistic = kind == LogKind::Realistic;
    SCOPED_TRACE(realistic ? "realistic" : "sparse");
    LogShape shape;
    shape.logBytes = Size;
    shape.kind = kind;
    DataOutput crlf;
    DataOutput lf;
    const LogFacts facts = GenerateLog(shape, crlf, &lf);

    ASSERT_EQ(crlf.bytes.size(), Size);
    ASSERT_EQ(crlf.written, Size);
    std::string withoutCr = crlf.bytes;
    std::erase(withoutCr, '\r');
    EXPECT_SAME_BYTES(lf.bytes, withoutCr);

    const Counted c = CountLines(crlf.bytes);
    EXPECT_TRUE(c.allEndInCrLf);
    EXPECT_EQ(c.lines, facts.lines);
    EXPECT_EQ(c.opening, facts.openingLines);
    EXPECT_EQ(c.closing, facts.closingLines);
    EXPECT_EQ(c.markerLetters, facts.markerLetterLines);
    EXPECT_EQ(c.fragmentAAlone + c.markerAway, facts.decoyLines);

    DataOutput again;
    GenerateLog(shape, again, nullptr);
    EXPECT_SAME_BYTES(again.bytes, crlf.bytes);

    if (realistic) {
      EXPECT_GE(c.shortest, 21u);
      EXPECT_LE(c.longest, 89u);
      const double lines = static_cast<double>(c.lines);
      EXPECT_NEAR(static_cast<double>(c.markerLetters) / lines, 0.69, 0.03);
      EXPECT_NEAR(static_cast<double>(c.opening) / lines, 0.02, 0.004);
      EXPECT_NEAR(static_cast<double>(c.closing) / lines, 0.02, 0.004);
      EXPECT_GT(c.fragmentAAlone, c.lines / 200);
      EXPECT_GT(c.markerAway, c.lines / 200);
      // The log begins inside a session, which the history does not know.
      EXPECT_LT(c.firstClosing, c.firstOpening);
      EXPECT_EQ(facts.sessions.size(), facts.closingLines - 1);
    } else {
      EXPECT_GE(c.shortest, 40u);
      EXPECT_LE(c.longest, 160u);
      EXPECT_EQ(facts.decoyLines, 0u);
      EXPECT_EQ(facts.sessions.size(), facts.closingLines);
    }
  }
}

}  // namespace
