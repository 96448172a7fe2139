// Tests of the log phase's line detection: opening and closing lines, the
// pairing with the last opening line, and the 4 GiB limit.
#include "logscan/log_phase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "logscan/block_line_reader.h"
#include "logscan/line_examination.h"
#include "logscan/log_passes.h"
#include "logscan/text_line_reader.h"
#include "platform/end_path.h"
#include "platform/platform.h"
#include "tests/line_source_testing.h"
#include "tests/log_scan_testing.h"
#include "tests/memory_host.h"

using namespace std::string_literals;

namespace {

// A record as (openOffset, closeOffset, startTime, duration).
using Record = std::tuple<uint32_t, uint32_t, EpochSeconds, int32_t>;

struct Line {
  uint64_t offset;
  std::string text;
};

// A line's text as a reader delivers it: cut to 255 bytes.
ShortString Short(std::string_view text) {
  ShortString s;
  AssignShortString(s, text);
  return s;
}

// The records of a list, front to back through a cursor.
std::vector<Record> ListRecords(const LogRecordList& list) {
  std::vector<Record> records;
  for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    const LogRecord& r = LogCursorRecord(c);
    records.emplace_back(r.openOffset, r.closeOffset, r.startTime, r.duration);
  }
  return records;
}

// Times of the lines below with the current date fixed in March 2038, so the
// year is 2038 for months 01 to 03; from 19/01 03:14:08 on they are negative.
constexpr EpochSeconds T0 = 2146723200;              // 10/01 08:00:00
constexpr EpochSeconds T1 = 2146726800;              // 10/01 09:00:00
constexpr EpochSeconds T2 = 2146728600;              // 10/01 09:30:00
constexpr EpochSeconds T3 = 2146730405;              // 10/01 10:00:05
constexpr EpochSeconds T4 = 2146780800;              // 11/01 00:00:00
constexpr EpochSeconds TLastPositive = 2147483640;   // 19/01 03:14:00
constexpr EpochSeconds TFirstWrapped = -2147483596;  // 19/01 03:15:00
constexpr PlatformDate ScanDate = {2038, 3};

class LogPhase : public testing::Test {
 protected:
  void SetUp() override { SetHostClock(2038, 3); }
  MemoryHostGuard host_;
};

TEST_F(LogPhase, Detection) {
  struct Case {
    const char* id;
    LogScanTexts texts;
    std::vector<Line> lines;
    std::vector<Record> records;
    uint32_t lastOpenOffset;
    EpochSeconds lastOpenTime;
  };
  const std::string pad(300, '.');
  const Case cases[] = {
      {"workedExample",
       UsualTexts,
       {{0, "10/01 08:00:00 job closed after 3 tries"},
        {120, "10/01 09:00:00 Session opened by user"},
        {200, "10/01 09:10:00 nothing here"},
        {260, "10/01 09:30:00 link closed after idle"},
        {330, "10/01 10:00:05 call closed after hangup"},
        {410, "11/01 00:00:00 Call started, closed after 0 s"}},
       {{0, 0, 0, T0}, {120, 260, T1, T2 - T1}, {120, 330, T1, T3 - T1}, {410, 410, T4, 0}},
       410,
       T4},
      {"secondOpeningWins",
       UsualTexts,
       {{100, "10/01 08:00:00 Session opened"},
        {200, "10/01 09:00:00 Call started"},
        {300, "10/01 09:30:00 closed after"}},
       {{200, 300, T1, T2 - T1}},
       200,
       T1},
      {"markerAtByte15",
       UsualTexts,
       {{100, "10/01 08:00:00Session opened"}, {300, "10/01 09:30:00 closed after"}},
       {{0, 300, 0, T2}},
       0,
       0},
      {"markerAtByte16",
       UsualTexts,
       {{100, "10/01 08:00:00 Session opened"}, {300, "10/01 09:30:00 closed after"}},
       {{100, 300, T0, T2 - T0}},
       100,
       T0},
      {"markerAtByte17",
       UsualTexts,
       {{100, "10/01 08:00:00  Session opened"}, {300, "10/01 09:30:00 closed after"}},
       {{0, 300, 0, T2}},
       0,
       0},
      {"markerCutByLineEnd", UsualTexts, {{100, "10/01 08:00:00 Session opene"}}, {}, 0, 0},
      {"shortLine", UsualTexts, {{100, "Session opened"}, {110, ""}}, {}, 0, 0},
      {"fragmentBBeforeAndAfterA",
       UsualTexts,
       {{300, "10/01 09:30:00 after closed after"}},
       {},
       0,
       0},
      {"fragmentAWithoutB", UsualTexts, {{300, "10/01 09:30:00 closed"}}, {}, 0, 0},
      {"fragmentBInsideA",
       ScanTexts("Session opened", "Call started", "closed", "sed"),
       {{300, "10/01 09:30:00 closed"}},
       {{0, 300, 0, T2}},
       0,
       0},
      {"fragmentsStartTogether",
       ScanTexts("Session opened", "Call started", "clo", "closed"),
       {{300, "10/01 09:30:00 closed"}},
       {},
       0,
       0},
      {"nulBytesAreOrdinary",
       UsualTexts,
       {{300, "10/01 09:30:00 \0closed\0after"s}},
       {{0, 300, 0, T2}},
       0,
       0},
      {"emptyMarkerA",
       ScanTexts("", "Call started", "closed", "after"),
       {{9, "10/01 08:00:00 quiet"}, {40, ""}},
       {},
       40,
       0},
      {"emptyMarkerB",
       ScanTexts("Session opened", "", "closed", "after"),
       {{9, "10/01 08:00:00 quiet"}, {40, "x"}},
       {},
       40,
       0},
      {"emptyFragmentA",
       ScanTexts("Session opened", "Call started", "", "after"),
       {{300, "10/01 09:30:00 closed after"}},
       {},
       0,
       0},
      {"emptyFragmentB",
       ScanTexts("Session opened", "Call started", "closed", ""),
       {{300, "10/01 09:30:00 closed after"}},
       {},
       0,
       0},
      {"fragmentEndsAtByte255",
       UsualTexts,
       {{300, ("10/01 09:30:00 closed " + pad).substr(0, 250) + "after"}},
       {{0, 300, 0, T2}},
       0,
       0},
      {"fragmentPastByte255",
       UsualTexts,
       {{300, ("10/01 09:30:00 closed " + pad).substr(0, 252) + "after"}},
       {},
       0,
       0},
      {"markerOf240Bytes",
       ScanTexts(std::string(240, 'm'), "Call started", "closed", "after"),
       {{100, "10/01 08:00:00 " + std::string(240, 'm')}},
       {},
       100,
       T0},
      {"markerOf241Bytes",
       ScanTexts(std::string(241, 'm'), "Call started", "closed", "after"),
       {{100, "10/01 08:00:00 " + std::string(241, 'm')}},
       {},
       0,
       0},
      {"undecodableOpeningTime",
       UsualTexts,
       {{100, "xx/01 08:00:00 Session opened"}, {300, "10/01 09:30:00 closed after"}},
       {{100, 300, 0, T2}},
       100,
       0},
      {"undecodableClosingTime",
       UsualTexts,
       {{100, "10/01 08:00:00 Session opened"}, {300, "10/01 9:30:00 closed after"}},
       {{100, 300, T0, -T0}},
       100,
       T0},
      {"durationWraps",
       UsualTexts,
       {{100, "19/01 03:14:00 Session opened"}, {300, "19/01 03:15:00 closed after"}},
       {{100, 300, TLastPositive, 60}},
       100,
       TLastPositive},
      {"closingTimeWrapped",
       UsualTexts,
       {{300, "19/01 03:15:00 closed after"}},
       {{0, 300, 0, TFirstWrapped}},
       0,
       0},
      {"lastStorableOffset",
       UsualTexts,
       {{UINT32_MAX, "10/01 08:00:00 Session opened, closed after"}},
       {{UINT32_MAX, UINT32_MAX, T0, 0}},
       UINT32_MAX,
       T0},
      {"neitherLinePast4GiB",
       UsualTexts,
       {{100, "10/01 08:00:00 Session opened"},
        {uint64_t{1} << 32, "10/01 09:00:00 quiet"},
        {300, "10/01 09:30:00 closed after"}},
       {{100, 300, T0, T2 - T0}},
       100,
       T0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    LogScanState state;
    LogRecordList list;
    StartLogRecordList(list);
    for (const Line& line : c.lines)
      ExamineLogLine(state, list, c.texts, ShortStringView(Short(line.text)), line.offset,
                     ScanDate);
    EXPECT_EQ(ListRecords(list), c.records);
    EXPECT_EQ(list.recordCount, static_cast<int32_t>(c.records.size()));
    EXPECT_EQ(state.lastOpenOffset, c.lastOpenOffset);
    EXPECT_EQ(state.lastOpenTime, c.lastOpenTime);
    ReleaseLogRecordList(list);
  }
}

// A log of the given lines, each ended by CR LF; `offsets` receives where
// each line starts.
std::string LogOf(const std::vector<std::string>& lines, std::vector<uint32_t>& offsets) {
  std::string log;
  for (const std::string& line : lines) {
    offsets.push_back(static_cast<uint32_t>(log.size()));
    log += line + "\r\n";
  }
  return log;
}

TEST_F(LogPhase, RunLogPhaseReadsTheWholeLog) {
  std::vector<uint32_t> at;
  const std::string name = WriteTemporaryLog(
      LogOf({"10/01 08:00:00 job closed after 3 tries", "10/01 09:00:00 Session opened by user",
             "10/01 09:10:00 nothing here", "10/01 09:30:00 link closed after idle"},
            at));
  LogRecordList list = RunLogPhase(name, UsualTexts);
  EXPECT_EQ(ListRecords(list),
            (std::vector<Record>{{0, at[0], 0, T0}, {at[1], at[3], T1, T2 - T1}}));
  EXPECT_EQ(CurrentFileName, name);
  ReleaseLogRecordList(list);
}

// The records of the reference pass (every line examined) through a Reader
// against those of ScanLog through that Reader; returns how many there are.
template <LineSource Reader>
int32_t ExpectScanGivesTheRecordsOfEveryLine(const std::string& log, const LogScanTexts& texts) {
  const std::string name = WriteTemporaryLog(log);
  Reader referenceReader;
  PrepareLog(referenceReader, name);
  OpenLog(referenceReader);
  LogRecordList expected = ScanLogByReference(referenceReader, texts, ScanDate);
  Reader reader;
  PrepareLog(reader, name);
  OpenLog(reader);
  LogRecordList list = ScanLog(reader, texts, ScanDate);
  unlink(name.c_str());
  EXPECT_EQ(ListRecords(list), ListRecords(expected));
  const int32_t count = list.recordCount;
  ReleaseLogRecordList(list);
  ReleaseLogRecordList(expected);
  return count;
}

// Lines that cannot open or close are passed over unseen; around what could
// make that go wrong, both readers give the records of examining every line:
// a 0x1A in a line passed over (it ends brel-2's log), a CR as a buffer's
// last byte and its LF in the next, the first byte of a fragment past a
// line's 255th byte, markers that share their first byte or begin with an
// LF (a text byte for brel-2), and long runs of plain lines across buffers.
TEST_F(LogPhase, PassesOverOnlyLinesThatCannotOpenOrClose) {
  auto plain = [](size_t count) {
    std::string lines;
    for (size_t i = 0; i < count; ++i)
      lines += "10/01 08:00:00 quiet line " + std::to_string(i) + "\r\n";
    return lines;
  };
  const std::string closes = "10/01 09:00:00 link closed after\r\n";
  const std::string opensAndCloses = "10/01 09:30:00 Session opened, closed after\r\n";
  std::string crAtTheEnd = closes + plain(3000);
  crAtTheEnd.resize(LogBufferSize - 1, 'p');
  crAtTheEnd += "\r\n" + closes + plain(10) + opensAndCloses;
  const struct {
    const char* id;
    std::string log;
    LogScanTexts texts;
  } cases[] = {
      {"endOfTextPassedOver", closes + plain(50) + "quiet\x1Aline\r\n" + plain(50) + opensAndCloses,
       UsualTexts},
      {"crAtABufferEnd", crAtTheEnd, UsualTexts},
      {"fragmentPast255", closes + std::string(300, 'x') + "closed after\r\n" + opensAndCloses,
       UsualTexts},
      {"markersShareAFirstByte", closes + plain(20) + "10/01 10:00:00 Call me\r\n" + closes,
       ScanTexts("Call me", "Call started", "closed", "after")},
      {"markerBeginsWithLf", closes + "10/01 10:00:00 \nx closed after\r\n" + plain(20) + closes,
       ScanTexts("\nx", "Call started", "closed", "after")},
      {"plainAcrossBuffers", closes + plain(20000) + opensAndCloses + plain(20000) + closes,
       UsualTexts},
      // One-byte fragments, A's byte among the closing line's last five.
      {"oneByteFragmentAtLineEnd",
       plain(5) + "10/01 09:00:00 quiet cd\r\n" + plain(5) + "10/01 09:10:00 quiet c d\r\n" +
           plain(5) + "10/01 09:20:00 quiet  c  d\r\n",
       ScanTexts("Session opened", "Call started", "c", "d")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<BlockLineReader>(c.log, c.texts), 1);
    EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<TextLineReader>(c.log, c.texts), 0);
  }
}

// The scan searches for a closing fragment only in the lines that can hold
// its first byte, and examines for an opening marker only the lines whose
// byte 16 can start one; that must change no record. A random log of
// opening, closing and other lines, long and short ones and every line end
// among them, gives the records of examining every line the reader delivers,
// for both readers (linked into one program), with the usual texts, an empty
// marker (every line opens) and one-byte markers.
TEST_F(LogPhase, ScanGivesTheRecordsOfExaminingEveryLine) {
  const char* const pieces[] = {"10/01 08:00:00 ",
                                "Session opened",
                                "Call started",
                                "closed",
                                "after",
                                "c",
                                "a",
                                "x",
                                "\r\n",
                                "\n",
                                "\r"};
  const struct {
    const char* id;
    LogScanTexts texts;
  } textSets[] = {
      {"usual", UsualTexts},
      {"emptyMarkerA", ScanTexts("", "Call started", "closed", "after")},
      {"emptyMarkerB", ScanTexts("Session opened", "", "closed", "after")},
      {"oneByteMarkers", ScanTexts("S", "x", "closed", "after")},
  };
  for (const auto& set : textSets)
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(set.id + (" seed " + std::to_string(seed)));
      std::mt19937 random(seed);
      std::string log;
      while (log.size() < 3 * LogBufferSize) {
        log += random() % 50 == 0 ? std::string(300, 'c') : pieces[random() % std::size(pieces)];
      }
      {
        SCOPED_TRACE("block line reader");
        EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<BlockLineReader>(log, set.texts), 100);
      }
      {
        SCOPED_TRACE("text line reader");
        EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<TextLineReader>(log, set.texts), 0);
      }
    }
}

// The texts that the filter's candidate search must not be fooled by: the
// usual ones, texts of one and of two bytes, an empty marker, markers that
// begin alike, and a fragment B that is empty.
const struct {
  const char* id;
  LogScanTexts texts;
} SearchTextSets[] = {
    {"usual", UsualTexts},
    {"realistic", RealisticTexts},
    {"oneByte", ScanTexts("S", "L", "c", "d")},
    {"twoBytes", ScanTexts("Se", "Li", "cl", "af")},
    {"emptyMarker", ScanTexts("", "Call started", "closed", "after")},
    {"markersAlike", ScanTexts("Session opened", "Session", "Session closed", "online")},
    {"emptyFragmentB", ScanTexts("Session opened", "Call started", "closed", "")},
};

// On logs made to defeat the filter's search (texts cut by line ends and
// block ends, lines of 15, 16 and 255 bytes, 0x1A in candidate lines), and on
// realistic logs, the one-core pass gives the records of the reference pass,
// for both readers.
TEST_F(LogPhase, ScanEqualsTheReferencePassOnLogsMadeAgainstItsSearch) {
  for (const auto& set : SearchTextSets)
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(set.id + (" seed " + std::to_string(seed)));
      const std::string log = SearchDefeatingLog(seed, 6, set.texts, seed != 1);
      ExpectScanGivesTheRecordsOfEveryLine<BlockLineReader>(log, set.texts);
      ExpectScanGivesTheRecordsOfEveryLine<TextLineReader>(log, set.texts);
    }
  for (unsigned seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE("realistic log, seed " + std::to_string(seed));
    const std::string log = RealisticLog(seed, 20);
    EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<BlockLineReader>(log, RealisticTexts), 500);
    EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<TextLineReader>(log, RealisticTexts), 500);
  }
}

// On logs made to defeat the keying of the closing chances (one fragment
// common and the other rare, changing from stretch to stretch; both in the
// wrong order; fragments cut by line ends and block ends), with fragments of
// one to three bytes and longer ones, the one-core pass gives the records of
// the reference pass, for both readers.
TEST_F(LogPhase, ScanEqualsTheReferencePassOnLogsMadeAgainstItsKeying) {
  for (const auto& set : KeyTextSets)
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(set.id + (" seed " + std::to_string(seed)));
      const std::string log = KeyDefeatingLog(seed, 24, set.texts, seed != 1);
      EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<BlockLineReader>(log, set.texts), 100);
      EXPECT_GT(ExpectScanGivesTheRecordsOfEveryLine<TextLineReader>(log, set.texts), 0);
    }
}

// The inline compare of the markers and fragments against memcmp, for every
// length around its moves and a difference at every place, also in the top
// bit of a byte.
TEST(SameBytes, AgreesWithMemcmpAtEveryLengthAndPlace) {
  const std::string text(40, 'x');
  for (size_t count = 0; count <= 40; ++count) {
    EXPECT_TRUE(SameBytes(text.data(), std::string(text).data(), count)) << count;
    for (size_t at = 0; at < count; ++at)
      for (char changed : {'y', static_cast<char>('x' | 0x80)}) {
        std::string other = text;
        other[at] = changed;
        EXPECT_FALSE(SameBytes(text.data(), other.data(), count)) << count << " " << at;
        EXPECT_TRUE(SameBytes(text.data(), other.data(), at)) << count << " " << at;
      }
  }
}

TEST(LogPhaseDeathTest, NoRecordEndsRunWith9) {
  struct Case {
    const char* id;
    LogScanTexts texts;
    std::string log;
  };
  const Case cases[] = {
      {"emptyLog", UsualTexts, ""},
      {"openingLinesOnly", UsualTexts,
       "10/01 08:00:00 Session opened\r\n10/01 09:00:00 Call started\r\n"},
      {"emptyFragment", ScanTexts("Session opened", "Call started", "closed", ""),
       "10/01 09:30:00 closed after\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = WriteTemporaryLog(c.log);
    EXPECT_EXIT(RunLogPhase(name, c.texts), testing::ExitedWithCode(9), "");
  }
  EXPECT_EXIT(RunLogPhase(TemporaryLogName() + ".missing", UsualTexts), testing::ExitedWithCode(2),
              "");
}

TEST(LogPhaseDeathTest, LineAt4GiBEndsRunWith201) {
  struct Case {
    const char* id;
    const char* text;
  };
  const Case cases[] = {
      {"opening", "10/01 08:00:00 Session opened"},
      {"closing", "10/01 09:30:00 closed after"},
      {"both", "10/01 09:30:00 Session opened, closed after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EXIT(
        {
          LogScanState state;
          LogRecordList list;
          StartLogRecordList(list);
          ExamineLogLine(state, list, UsualTexts, ShortStringView(Short(c.text)), uint64_t{1} << 32,
                         ScanDate);
        },
        testing::ExitedWithCode(201), "");
  }
}

}  // namespace
