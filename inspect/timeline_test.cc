// Tests of the timeline picture's pieces that the whole-program tests do not
// pin: the times of --from and --to, the axis labels for windows of every
// size, and where a span from time 0 is drawn.
#include "inspect/timeline.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Pins both results of ReadTimelineTime: whether a text is accepted and, if so, its epoch seconds.
// In these rows the flag moves only a bare date: 2026-11-21 gives 1795219200 without it and 86400
// more with it, while 13:45 with the flag set stays 13:45.
TEST(Timeline, ReadTime) {
  struct Case {
    const char* text;
    bool endOfDay;
    bool valid;
    // Compared only for accepted texts, so the refused rows just hold 0. The -1 row is a valid
    // time, one second before 1970, so a negative value cannot double as an error mark.
    int64_t seconds;
  };
  const Case cases[] = {
      {"2026-11-21", false, true, 1795219200},
      {"2026-11-21", true, true, 1795305600},
      {"2026-11-21 13:45", true, true, 1795219200 + 13 * 3600 + 45 * 60},
      {"2026-11-21T13:45:10", false, true, 1795219200 + 13 * 3600 + 45 * 60 + 10},
      {"1969-12-31 23:59:59", false, true, -1},
      {"2024-02-29", false, true, 1709164800},
      {"2026-11-21 24:00", false, false, 0},
      {"2026-11-21 12:60", false, false, 0},
      {"2026-11-21 12:00:60", false, false, 0},
      {"2026-11-21 1:00", false, false, 0},
      {"2026-11-21 12-00", false, false, 0},
      {"2026-11-21  12:00", false, false, 0},
      {"2026-11-21 12:00:", false, false, 0},
      {"2026-02-29", false, false, 0},
      {"21-11-2026", false, false, 0},
      {"", false, false, 0},
  };
  for (const Case& c : cases) {
    int64_t seconds = 0;
    EXPECT_EQ(ReadTimelineTime(c.text, c.endOfDay, seconds), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
}

// The texts under the axis of a picture of one record over [from, to].
std::vector<std::string> TickTexts(int64_t from, int64_t to) {
  TimelineAnalysis analysis;
  analysis.records.push_back({static_cast<EpochSeconds>(from), 60, 0, 0, 0, 0, -1});
  TimelineOptions options;
  options.fromGiven = options.toGiven = true;
  options.from = from;
  options.to = to;
  const std::string svg = DrawTimeline(analysis, options);
  std::vector<std::string> texts;
  // The class may go on after "tick", so one pass can collect the labels and the date or year
  // lines together, in the order the picture writes them.
  const std::regex tick("<text class=\"tick[^\"]*\"[^>]*>([^<]*)</text>");
  // The iterator refers to svg and tick without copying them, so both must be named objects that
  // outlive the loop.
  for (std::sregex_iterator m(svg.begin(), svg.end(), tick), end; m != end; ++m) {
    texts.push_back((*m)[1]);
  }
  return texts;
}

TEST(Timeline, AxisTicks) {
  const int64_t day = 1795219200;  // 2026-11-21 00:00:00
  struct Case {
    const char* id;
    int64_t from;
    int64_t to;
    std::vector<std::string> texts;  // each label, then the date or year line where it changes
  };
  // Ticks stand on round times, not at the window's start: the year from 2026-11-21 is first
  // labelled 2026-12. The last window ends at 946708560, 23760 seconds into 2000, so the 2000
  // label just fits.
  const std::vector<Case> cases = {
      {"a minute",
       day + 30,
       day + 90,
       {"00:00:30", "2026-11-21", "00:00:40", "00:00:50", "00:01:00", "00:01:10", "00:01:20",
        "00:01:30"}},
      {"across midnight",
       day - 5 * 3600,
       day + 5 * 3600,
       {"19:00", "2026-11-20", "20:00", "21:00", "22:00", "23:00", "00:00", "2026-11-21", "01:00",
        "02:00", "03:00", "04:00", "05:00"}},
      {"two weeks",
       day,
       day + 14 * 86400,
       {"11-21", "2026", "11-23", "11-25", "11-27", "11-29", "12-01", "12-03", "12-05"}},
      {"across new year",
       day + 30 * 86400,
       day + 60 * 86400,
       {"12-21", "2026", "12-28", "01-04", "2027", "01-11", "01-18"}},
      {"a year",
       day,
       day + 365 * 86400,
       {"2026-12", "2027-01", "2027-02", "2027-03", "2027-04", "2027-05", "2027-06", "2027-07",
        "2027-08", "2027-09", "2027-10", "2027-11"}},
      {"thirty years", 0, 30 * 31556952, {"1970", "1975", "1980", "1985", "1990", "1995", "2000"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TickTexts(c.from, c.to), c.texts) << c.id;
  }
}

TEST(Timeline, SpanFromTimeZeroStartsAtTheLeftEdge) {
  TimelineAnalysis analysis;
  // With start 0 this span ends at 1795219200, which is 200 seconds into the record below.
  analysis.spans.push_back({0, 1795219200, 0, 90, TimelineSpanState::Matched, 0});
  analysis.spans.push_back({1795222800, 600, 120, 200, TimelineSpanState::Unoffered, -1});
  analysis.records.push_back({1795219000, 400, 0, 90, 0, 1, -1});
  analysis.takes = {0};
  // No limits are given here, so the axis has to come from the analysis itself.
  const std::string svg = DrawTimeline(analysis, {});
  // The axis covers the record and the second span, not 1970.
  EXPECT_NE(svg.find("<rect class=\"span matched time-zero\" x=\"150\""), std::string::npos);
  EXPECT_EQ(svg.find(">1970<"), std::string::npos);
  // The match must still be drawn although its span has no real start.
  EXPECT_NE(svg.find("<path class=\"match time-zero\""), std::string::npos);
}

}  // namespace
