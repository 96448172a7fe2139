// Tests of the timeline picture's pieces that the whole-program tests do not
// pin: the times of --from and --to, the axis labels for windows of every
// size, where a span from time 0 is drawn, the density columns as the bins
// widen and move, and the memory the picture takes, which stays the same
// for any number of records.
#include "inspect/timeline.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <regex>
#include <set>

#include "history/history_match.h"

// Every allocation of this test program through operator new (all its
// forms but the aligned ones, which keep the library's own) is counted, for
// the memory test below: the bytes held now and the most held since the last
// reset.
namespace {
std::atomic<int64_t> heldBytes{0};
std::atomic<int64_t> mostHeldBytes{0};

void CountHeld(int64_t change) {
  const int64_t held = heldBytes.fetch_add(change) + change;
  for (int64_t most = mostHeldBytes.load(); held > most;) {
    if (mostHeldBytes.compare_exchange_weak(most, held)) break;
  }
}
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  CountHeld(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) CountHeld(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  CountHeld(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
  operator delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}

namespace {

// A log list of `count` spans, span `j` from `startOf(j)` for `durationOf(j)`
// seconds.
template <typename StartOf, typename DurationOf>
LogRecordList SpanList(int32_t count, StartOf startOf, DurationOf durationOf) {
  LogRecordList log;
  StartLogRecordList(log);
  for (int32_t j = 0; j < count; ++j) {
    const auto offset = static_cast<uint32_t>(j) * 100;
    AppendLogRecord(log, {offset, offset + 50, startOf(j), durationOf(j)});
  }
  return log;
}

// Hands the analysis `count` history records, record `k` being `recordAt(k)`,
// matched against the log by the history phase's rule as the dry run matches
// them, then the spans no record was offered.
template <typename RecordAt>
void AddRecords(TimelineAnalysis& analysis, const LogRecordList& log, uint64_t count,
                RecordAt recordAt, std::vector<int32_t>& takes) {
  LogCursor cursor = StartLogCursor(log);
  for (uint64_t k = 0; k < count; ++k) {
    const HistoryFields fields = recordAt(k);
    takes.clear();
    MatchHistoryRecord(MakeHistorySpan(fields.start, fields.duration), cursor,
                       [&](const LogRecord&, int32_t index) { takes.push_back(index); });
    AddTimelineRecord(analysis, {k, fields, fields.openOffset, fields.closeOffset, takes.data(),
                                 takes.size(), cursor.index, &log});
  }
  AddTimelineSpans(analysis, log);
}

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
  TimelineOptions options;
  options.fromGiven = options.toGiven = true;
  options.from = from;
  options.to = to;
  TimelineAnalysis analysis = StartTimelineAnalysis(options);
  LogRecordList log = SpanList(
      0, [](int32_t) { return 0; }, [](int32_t) { return 0; });
  std::vector<int32_t> takes;
  AddRecords(
      analysis, log, 1,
      [&](uint64_t) {
        return HistoryFields{static_cast<EpochSeconds>(from), 60, 0, 0};
      },
      takes);
  ReleaseLogRecordList(log);
  const std::string svg = DrawTimeline(analysis, options);
  std::vector<std::string> texts;
  const std::regex tick("<text class=\"tick[^\"]*\"[^>]*>([^<]*)</text>");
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
  const std::vector<Case> cases = {
      {"a minute",
       day + 30,
       day + 90,
       {"00:00:30", "2026-11-21", "00:00:40", "00:00:50", "00:01:00", "00:01:10", "00:01:20",
        "00:01:30"}},
      {"across midnight",
       day - 5 * 3600,
       day + 5 * 3600,
       {"20:00", "2026-11-20", "22:00", "00:00", "2026-11-21", "02:00", "04:00"}},
      {"two weeks",
       day,
       day + 14 * 86400,
       {"11-21", "2026", "11-23", "11-25", "11-27", "11-29", "12-01", "12-03", "12-05"}},
      {"across new year",
       day + 30 * 86400,
       day + 60 * 86400,
       {"12-21", "2026", "12-28", "01-04", "2027", "01-11", "01-18"}},
      {"a year", day, day + 365 * 86400, {"2027-01", "2027-04", "2027-07", "2027-10"}},
      {"thirty years", 0, 30 * 31556952, {"1970", "1975", "1980", "1985", "1990", "1995", "2000"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TickTexts(c.from, c.to), c.texts) << c.id;
  }
}

TEST(Timeline, SpanFromTimeZeroStartsAtTheLeftEdge) {
  const TimelineOptions options;
  TimelineAnalysis analysis = StartTimelineAnalysis(options);
  LogRecordList log = SpanList(
      2, [](int32_t j) { return j == 0 ? 0 : 1795222800; },
      [](int32_t j) { return j == 0 ? 1795219200 : 600; });
  std::vector<int32_t> takes;
  AddRecords(
      analysis, log, 1,
      [](uint64_t) {
        return HistoryFields{1795219000, 400, 0, 0};
      },
      takes);
  ReleaseLogRecordList(log);
  const std::string svg = DrawTimeline(analysis, options);
  // The axis covers the record and the second span, not 1970.
  EXPECT_NE(svg.find("<rect class=\"span matched time-zero\" x=\"210\""), std::string::npos);
  EXPECT_EQ(svg.find(">1970<"), std::string::npos);
  EXPECT_NE(svg.find("<path class=\"match time-zero\""), std::string::npos);
}

// A number from a seed, the next seed in its place.
uint32_t NextRandom(uint64_t& seed) {
  seed = seed * 6364136223846793005u + 1442695040888963407u;
  return static_cast<uint32_t>(seed >> 33);
}

// The density columns count what starts in them, whichever order the items
// come in: records first a minute apart, then back and forth over years, so
// that the bins widen and move; with and without a given window. Each lane's
// scale names its largest count and the columns' width.
TEST(Timeline, DensityColumnsCountWhatStartsInThem) {
  const int64_t base = 1795219200;  // 2026-11-21 00:00:00
  uint64_t seed = 7;
  std::vector<HistoryFields> records;
  for (int k = 0; k < 3000; ++k) {
    const int64_t reach = k < 1000 ? 60 : k < 2000 ? 86400 * 30 : 86400 * 800;
    const int64_t start = base + (k % 2 ? -1 : 1) * static_cast<int64_t>(NextRandom(seed) % reach);
    records.push_back({static_cast<EpochSeconds>(start), 30, 0, 0});
  }
  LogRecordList log = SpanList(
      2500, [&](int32_t j) { return static_cast<EpochSeconds>(base - 86400 * 400 + j * 30000); },
      [](int32_t) { return 600; });
  struct Case {
    const char* id;
    bool fromGiven;
    int64_t from;
  };
  for (const Case& c : {Case{"every item", false, 0}, Case{"from a day", true, base - 86400}}) {
    SCOPED_TRACE(c.id);
    TimelineOptions options;
    options.fromGiven = c.fromGiven;
    options.from = c.from;
    TimelineAnalysis analysis = StartTimelineAnalysis(options);
    std::vector<int32_t> takes;
    AddRecords(
        analysis, log, records.size(), [&](uint64_t k) { return records[k]; }, takes);
    const std::string svg = DrawTimeline(analysis, options);
    // Per column (its first and its last time) and per count: all spans,
    // the records in time order and those out of order, as drawn and as
    // counted here.
    using Counts = std::map<std::pair<int64_t, int64_t>, std::array<uint64_t, 3>>;
    Counts drawn, counted;
    // And per lane, the largest count of a column, the shade it is drawn
    // in, and the widths of the columns that lie whole in the window.
    std::map<std::string, uint64_t> most;
    std::map<std::string, std::string> darkest;
    std::set<int64_t> widths;
    const std::regex column(
        "<rect class=\"(span|record)-density ([a-z-]+)\"[^>]*fill-opacity=\"([.0-9]+)\" "
        "data-count=\"([0-9]+)\"><title>[^<]* starting from ([-0-9: ]+) to ([-0-9: ]+)</title>");
    for (std::sregex_iterator m(svg.begin(), svg.end(), column), end; m != end; ++m) {
      int64_t first = 0, last = 0;
      ASSERT_TRUE(ReadTimelineTime((*m)[5], false, first));
      ASSERT_TRUE(ReadTimelineTime((*m)[6], false, last));
      const size_t kind = (*m)[1] == "span" ? 0 : (*m)[2] == "out-of-order" ? 2 : 1;
      const uint64_t n = std::stoull((*m)[4]);
      drawn[{first, last}][kind] += n;
      counted[{first, last}] = {};
      if (n > most[(*m)[1]]) {
        most[(*m)[1]] = n;
        darkest[(*m)[1]] = (*m)[3];
      }
      widths.insert(last - first);
    }
    ASSERT_GT(drawn.size(), 100u);
    // The scale names the largest count, drawn in the darkest shade, and the
    // columns' width, all of which are round but the first and the last.
    const std::regex scale(
        "<text class=\"scale\"[^>]*>from 1 to ([0-9]+) (span|record)s in a column; a column is "
        "([^<]*)</text>");
    std::map<std::string, std::pair<uint64_t, std::string>> scales;
    for (std::sregex_iterator m(svg.begin(), svg.end(), scale), end; m != end; ++m) {
      scales[(*m)[2]] = {std::stoull((*m)[1]), (*m)[3]};
    }
    const std::string width = *widths.rbegin() == 7 * 86400 ? "7 d" : "1 d";
    EXPECT_EQ(scales["span"], std::pair(most["span"], width));
    EXPECT_EQ(scales["record"], std::pair(most["record"], width));
    EXPECT_EQ(darkest["span"], "1.00");
    EXPECT_EQ(darkest["record"], "1.00");
    EXPECT_LE(widths.size(), 3u);
    // Each item in view in the column of its start, or in the first column
    // when it starts before the window.
    const int64_t windowStart = drawn.begin()->first.first;
    uint64_t inView = 0;
    const auto count = [&](int64_t start, int64_t end, size_t kind) {
      if (c.fromGiven && end < c.from) return;
      inView += 1;
      for (auto& [bounds, counts] : counted) {
        if (std::max(start, windowStart) >= bounds.first && start < bounds.second) {
          counts[kind] += 1;
        }
      }
    };
    for (int32_t j = 0; j < 2500; ++j) {
      const int64_t start = base - 86400 * 400 + j * 30000;
      count(start, start + 600, 0);
    }
    int64_t latest = INT64_MIN;
    for (const HistoryFields& r : records) {
      count(r.start, r.start + 30, 1);
      if (r.start < latest) count(r.start, r.start + 30, 2);
      latest = std::max<int64_t>(latest, r.start);
    }
    EXPECT_EQ(drawn, counted);
    uint64_t total = 0;
    for (const auto& [bounds, counts] : drawn) total += counts[0] + counts[1] + counts[2];
    EXPECT_EQ(total, inView);
  }
  ReleaseLogRecordList(log);
}

// The analysis and the picture hold no more at a million spans and records
// than at ten thousand (a dry run's own list of log records aside): the most
// they hold at once, from the first record to the document written, stays
// under a bound of their own.
TEST(Timeline, MemoryDoesNotGrowWithTheRecords) {
  constexpr int64_t Bound = 8 << 20;
  const int64_t first = 1790812800;  // 2026-10-01 00:00:00
  for (const int32_t count : {10000, 100000, 1000000}) {
    // A span every ten minutes, and a record a minute into each.
    LogRecordList log = SpanList(
        count, [&](int32_t j) { return static_cast<EpochSeconds>(first + int64_t{j} * 600); },
        [](int32_t j) { return 60 + j % 9 * 60; });
    std::vector<int32_t> takes;
    takes.reserve(16);
    const TimelineOptions options;
    const int64_t before = heldBytes.load();
    mostHeldBytes.store(before);
    size_t pictureSize = 0;
    {
      TimelineAnalysis analysis = StartTimelineAnalysis(options);
      AddRecords(
          analysis, log, static_cast<uint64_t>(count),
          [&](uint64_t k) {
            return HistoryFields{
                static_cast<EpochSeconds>(first + static_cast<int64_t>(k) * 600 + 60), 120, 0, 0};
          },
          takes);
      pictureSize = DrawTimeline(analysis, options).size();
    }
    const int64_t most = mostHeldBytes.load() - before;
    std::printf("%d spans and records: at most %lld bytes held, a picture of %zu bytes\n", count,
                static_cast<long long>(most), pictureSize);
    EXPECT_LT(most, Bound) << count;
    ReleaseLogRecordList(log);
  }
}

}  // namespace
