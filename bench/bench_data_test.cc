// The benchmark data holds what its facts say: the size asked for, the LF
// twin of the same lines, the opening and closing lines that the log phase's
// rule finds in each style's texts, the lines that hold each text as the
// programs see them (their first 255 bytes), the rates a BBS style's knobs
// ask for, and sessions that are the spans the rule pairs, which the history
// overlaps. For the realistic log also the line lengths, the share of lines
// with an `S` or an `L`, and a first session without its opening line.
#include "bench/bench_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "logscan/timestamp.h"
#include "tests/byte_comparison.h"

namespace {

constexpr size_t SeenBytes = 255;
constexpr size_t OpenColumn = 15;

bool HoldsMarkerAway(std::string_view text, std::string_view marker) {
  size_t at = text.find(marker);
  if (at == OpenColumn) at = text.find(marker, OpenColumn + 1);
  return at != text.npos;
}

// What the lines of a CR LF log are, counted by the log phase's rule on the
// first 255 bytes of each: a marker at byte 16, fragment B first occurring
// after fragment A's first. `spans` are the closing lines' spans, each from
// the last opening line before it (the closing lines before any opening
// line have none), in the log's times for a run on `today`.
struct Counted {
  uint64_t lines = 0;
  uint64_t opening = 0;
  uint64_t closing = 0;
  uint64_t holdingA = 0;
  uint64_t holdingB = 0;
  uint64_t markerAway = 0;
  uint64_t decoys = 0;  // fragment A but no closing, or a marker away from byte 16
  uint64_t longLines = 0;
  uint64_t markerLetters = 0;
  uint64_t shortest = UINT64_MAX;
  uint64_t longest = 0;
  uint64_t firstOpening = UINT64_MAX;  // line numbers
  uint64_t firstClosing = UINT64_MAX;
  bool allEndInCrLf = true;
  std::vector<LogSession> spans;
};

Counted CountLines(std::string_view log, const LogTexts& texts, PlatformDate today) {
  Counted c;
  int64_t lastOpen = -1;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == log.npos) end = log.size() - 1;
    const uint64_t length = end + 1 - start;
    c.allEndInCrLf = c.allEndInCrLf && end > start && log[end - 1] == '\r' && log[end] == '\n';
    const std::string_view whole = log.substr(start, length - 2);
    const std::string_view text = whole.substr(0, SeenBytes);
    c.longLines += whole.size() > SeenBytes;
    c.shortest = std::min(c.shortest, length);
    c.longest = std::max(c.longest, length);
    const std::string_view atOpenColumn = text.size() > OpenColumn ? text.substr(OpenColumn) : "";
    if (atOpenColumn.starts_with(texts.markerA) || atOpenColumn.starts_with(texts.markerB)) {
      c.opening += 1;
      c.firstOpening = std::min(c.firstOpening, c.lines);
      lastOpen = ParseLogTimeOn(text, today);
    }
    const size_t a = text.find(texts.fragmentA);
    const size_t b = text.find(texts.fragmentB);
    const bool closing = a != text.npos && b != text.npos && a < b;
    const bool away = HoldsMarkerAway(text, texts.markerA) || HoldsMarkerAway(text, texts.markerB);
    if (closing) {
      c.closing += 1;
      c.firstClosing = std::min(c.firstClosing, c.lines);
      if (lastOpen >= 0) c.spans.push_back({lastOpen, ParseLogTimeOn(text, today)});
    }
    c.holdingA += a != text.npos;
    c.holdingB += b != text.npos;
    c.markerAway += away;
    c.decoys += (a != text.npos && !closing) || away;
    if (whole.find_first_of("SL") != whole.npos) c.markerLetters += 1;
    c.lines += 1;
    start = end + 1;
  }
  return c;
}

// A share of the lines that are neither opening nor closing lines, in
// percent (the opening and closing lines of the BBS styles hold both
// fragments and no marker away).
double OrdinaryPercent(uint64_t holding, uint64_t ofClosing, const Counted& c) {
  return 100.0 * static_cast<double>(holding - ofClosing) /
         static_cast<double>(c.lines - c.opening - c.closing);
}

// The records of a history file: their start and end times.
std::vector<LogSession> HistorySpans(const std::string& history) {
  std::vector<LogSession> spans;
  for (size_t at = 2; at + 100 <= history.size(); at += 100) {
    int32_t start;
    int32_t duration;
    std::memcpy(&start, history.data() + at + 8, 4);
    std::memcpy(&duration, history.data() + at + 12, 4);
    spans.push_back({start, int64_t{start} + duration});
  }
  return spans;
}

// How many of `records` (in time order) overlap one of `sessions`.
uint64_t CountOverlapping(const std::vector<LogSession>& records,
                          const std::vector<LogSession>& sessions) {
  uint64_t overlapping = 0;
  size_t s = 0;
  for (const LogSession& record : records) {
    while (s < sessions.size() && sessions[s].closeTime < record.openTime) ++s;
    overlapping += s < sessions.size() && sessions[s].openTime <= record.closeTime;
  }
  return overlapping;
}

struct StyleCase {
  const char* name;
  LogStyle style;
  TextRates rates;  // what the shape asks; the style's own for the others
};

TEST(BenchData, LogsHoldWhatTheirFactsSay) {
  constexpr uint64_t Size = uint64_t{1} << 20;
  const StyleCase cases[] = {
      {"sparse", LogStyle::Sparse, {}},
      {"realistic", LogStyle::Realistic, {}},
      {"bbs", LogStyle::Bbs, StyleRates(LogStyle::Bbs)},
      {"bbs-common-b", LogStyle::BbsCommonB, StyleRates(LogStyle::BbsCommonB)},
      {"bbs, other rates", LogStyle::Bbs, {10, 30, 5}},
      {"bbs-common-b, none", LogStyle::BbsCommonB, {0, 0, 0}},
  };
  for (const StyleCase& row : cases) {
    SCOPED_TRACE(row.name);
    LogShape shape;
    shape.logBytes = Size;
    shape.style = row.style;
    shape.rates = row.rates;
    shape.year = 2027;
    shape.month = 3;
    DataOutput crlf;
    DataOutput lf;
    const LogFacts facts = GenerateLog(shape, crlf, &lf);

    ASSERT_EQ(crlf.bytes.size(), Size);
    ASSERT_EQ(crlf.written, Size);
    std::string withoutCr = crlf.bytes;
    std::erase(withoutCr, '\r');
    EXPECT_SAME_BYTES(lf.bytes, withoutCr);

    const LogTexts texts = StyleTexts(row.style);
    const Counted c = CountLines(crlf.bytes, texts, {2027, 3});
    EXPECT_TRUE(c.allEndInCrLf);
    EXPECT_EQ(c.lines, facts.lines);
    EXPECT_EQ(c.opening, facts.openingLines);
    EXPECT_EQ(c.closing, facts.closingLines);
    EXPECT_EQ(c.holdingA, facts.fragmentALines);
    EXPECT_EQ(c.holdingB, facts.fragmentBLines);
    EXPECT_EQ(c.markerAway, facts.markerAwayLines);
    EXPECT_EQ(c.longLines, facts.longLines);
    EXPECT_EQ(c.markerLetters, facts.markerLetterLines);
    EXPECT_EQ(c.decoys, facts.decoyLines);

    // The sessions are the spans the rule pairs, and they run across the
    // year's end; the history's records overlap them.
    EXPECT_EQ(c.spans, facts.sessions);
    const int64_t newYear = DateToEpoch(1, 1, 2027, 0, 0, 0);
    EXPECT_LT(facts.sessions.front().openTime, newYear);
    EXPECT_GT(facts.sessions.back().closeTime, newYear);
    DataOutput history;
    const uint64_t records = GenerateHistory(facts.sessions, 0, shape.seed, history);
    const std::vector<LogSession> spans = HistorySpans(history.bytes);
    ASSERT_EQ(spans.size(), records);
    EXPECT_GT(CountOverlapping(spans, facts.sessions), facts.sessions.size() * 9 / 10);

    // The language file gives the texts: strings 2 and 17 cut before their
    // "%", 467 and 468 whole.
    const std::string language = MakeLanguageFile(row.style);
    std::vector<std::string_view> strings;
    for (size_t at = 0, nul; (nul = language.find('\0', at)) != language.npos; at = nul + 1)
      strings.push_back(std::string_view(language).substr(at, nul - at));
    ASSERT_EQ(strings.size(), 480u);
    EXPECT_EQ(strings[1].substr(0, strings[1].find('%')), texts.markerA);
    EXPECT_EQ(strings[16].substr(0, strings[16].find('%')), texts.markerB);
    EXPECT_EQ(strings[466], texts.fragmentA);
    EXPECT_EQ(strings[467], texts.fragmentB);

    DataOutput again;
    GenerateLog(shape, again, nullptr);
    EXPECT_SAME_BYTES(again.bytes, crlf.bytes);

    const double lines = static_cast<double>(c.lines);
    switch (row.style) {
      case LogStyle::Sparse:
        EXPECT_GE(c.shortest, 40u);
        EXPECT_LE(c.longest, 160u);
        EXPECT_EQ(facts.decoyLines, 0u);
        EXPECT_EQ(facts.sessions.size(), facts.closingLines);
        break;
      case LogStyle::Realistic:
        EXPECT_GE(c.shortest, 21u);
        EXPECT_LE(c.longest, 89u);
        EXPECT_NEAR(static_cast<double>(c.markerLetters) / lines, 0.69, 0.03);
        EXPECT_NEAR(static_cast<double>(c.opening) / lines, 0.02, 0.004);
        EXPECT_NEAR(static_cast<double>(c.closing) / lines, 0.02, 0.004);
        EXPECT_GT(c.decoys, c.lines / 100);
        // The log begins inside a session, which the history does not know.
        EXPECT_LT(c.firstClosing, c.firstOpening);
        EXPECT_EQ(facts.sessions.size(), facts.closingLines - 1);
        break;
      case LogStyle::Bbs:
      case LogStyle::BbsCommonB:
        EXPECT_EQ(c.shortest, 19u);
        EXPECT_EQ(c.longest, 310u);
        EXPECT_NEAR(static_cast<double>(c.longLines) / lines, 0.007, 0.002);
        EXPECT_NEAR(static_cast<double>(c.opening) / lines, 0.037, 0.004);
        EXPECT_NEAR(OrdinaryPercent(c.holdingA, c.closing, c), row.rates.fragmentA, 0.6);
        EXPECT_NEAR(OrdinaryPercent(c.holdingB, c.closing, c), row.rates.fragmentB, 0.6);
        EXPECT_NEAR(OrdinaryPercent(c.markerAway, 0, c), row.rates.marker, 0.3);
        EXPECT_LT(c.firstClosing, c.firstOpening);
        EXPECT_EQ(facts.sessions.size(), facts.closingLines - 1);
    }
  }
}

// Of all lines, about half hold the common fragment, "end", and 6 % the
// other, "minutes used", as in the multi-node BBS logs users have.
TEST(BenchData, BbsStylesHoldTheirCommonFragmentInHalfTheLines) {
  for (LogStyle style : {LogStyle::Bbs, LogStyle::BbsCommonB}) {
    LogShape shape;
    shape.logBytes = uint64_t{1} << 20;
    shape.style = style;
    shape.rates = StyleRates(style);
    DataOutput crlf;
    const LogFacts facts = GenerateLog(shape, crlf, nullptr);
    const double lines = static_cast<double>(facts.lines);
    const double a = static_cast<double>(facts.fragmentALines) / lines;
    const double b = static_cast<double>(facts.fragmentBLines) / lines;
    EXPECT_NEAR(style == LogStyle::Bbs ? a : b, 0.48, 0.03);
    EXPECT_NEAR(style == LogStyle::Bbs ? b : a, 0.06, 0.01);
  }
}

}  // namespace
