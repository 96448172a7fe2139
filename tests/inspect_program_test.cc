// Whole-program tests of brel-inspect: each subcommand on small fixtures, its
// standard output byte for byte (text) or parsed back (JSON), its exit status,
// and every failure's message and status 2, with every file's bytes as they
// were.
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/inspect_harness.h"
#include "tests/program_harness.h"

namespace {

using Json = nlohmann::json;
using InspectRun = ProgramRun;

// The session log of the fixtures: two spans, the second opened by the other
// marker; its lines start at offsets 0, 38, 62, 103 and 129.
const std::vector<std::string> SessionLines = {
    "01-03 10:00:00 Session opened by Ada",    "01-03 10:05:00 working",
    "01-03 10:30:00 Session end, duration 30", "02-03 08:00:00 Line up 3",
    "02-03 09:00:00 Session end, duration 60",
};

// With a lone LF each line is a byte shorter than with CR LF, so the lines start at 0, 37, 60, 100
// and 125 and the log is 165 bytes long, not 170. The tests below write such offsets out as
// numbers, so a changed line in SessionLines moves them.
std::string SessionLog(const std::string& lineEnd = "\r\n") {
  std::string bytes;
  for (const std::string& line : SessionLines) bytes += line + lineEnd;
  return bytes;
}

// Four records: one that overlaps the first span, one between the spans, one
// that overlaps the second and already holds its offsets, one after both;
// then `trailing`.
std::string SessionHistory(const std::string& trailing = "") {
  // Record 0 runs from 09:50 to 10:10 and so meets the span of 10:00 to 10:30. Record 2 already
  // holds 103 and 129, the offsets in the CR LF log, so a match there changes nothing. Without
  // trailing bytes the file is 2 + 4 * 100 = 402 bytes.
  return HistoryBytes({{Seconds(3, 1, 9, 50), 1200, 0, 0},
                       {Seconds(3, 1, 11, 0), 600, 0, 0},
                       {Seconds(3, 2, 8, 30), 3600, 103, 129},
                       {Seconds(3, 3, 0, 0), 60, 0, 0}},
                      trailing);
}

// True when the C library's UTF-8 decoder (iconv, to UCS-4, which glibc
// converts without a gconv module) takes every byte.
bool DecodesAsUtf8(const std::string& bytes) {
  const iconv_t decoder = iconv_open("UCS-4LE", "UTF-8");
  // A decoder that cannot be opened counts as text that does not decode, so an expectation of true
  // fails rather than passing unproved.
  if (decoder == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = bytes;
  // A UTF-8 character takes at least one byte and comes out as four, so four times the input has
  // room for it all. A failure of iconv then means bad input and not a full buffer.
  std::string out(4 * bytes.size() + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t fromLeft = in.size(), toLeft = out.size();
  const bool decoded = iconv(decoder, &from, &fromLeft, &to, &toLeft) != static_cast<size_t>(-1);
  iconv_close(decoder);
  // An invalid sequence, or one cut off at the end, makes iconv return -1; no byte may be left
  // over either.
  return decoded && fromLeft == 0;
}

// A scratch directory with the test language as ORVANE.LNG and the given
// files.
std::string Scratch(const std::map<std::string, std::string>& files) {
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
  // The given files are written after the default language file, so an entry named ORVANE.LNG
  // replaces it.
  for (const auto& [name, bytes] : files) WriteBytes(dir + "/" + name, bytes);
  return dir;
}

// Keeps the order of the warnings. The tests compare the list as it stands, so a changed order
// fails just as a missing kind does.
std::vector<std::string> KindsOf(const Json& warnings) {
  std::vector<std::string> kinds;
  for (const Json& warning : warnings) kinds.push_back(warning["kind"]);
  return kinds;
}

TEST(InspectProgram, History) {
  const std::string history =
      HistoryBytes({{Seconds(3, 1, 9, 50), 1200, 0, 62},
                    {-1, 2, 7, 8},                    // from before 1970 into it
                    {2147483647, 1, 0xFFFFFFFF, 0}},  // its end wraps to 1901
                   "xy");
  const std::string dir = Scratch({{"a.his", history}});
  InspectRun run = RunInspect(dir, {"history", "a.his"});
  // The end is start plus duration in 32 bits: 2147483647 + 1 becomes -2147483648, shown as
  // 1901-12-13 20:45:52. The file has 2 + 3 * 100 + 2 bytes, hence three records and two trailing
  // bytes.
  EXPECT_SAME_BYTES(
      run.out,
      "index  start                duration  end                  open_offset  close_offset\n"
      "    0  2026-03-01 09:50:00      1200  2026-03-01 10:10:00            0            62\n"
      "    1  1969-12-31 23:59:59         2  1970-01-01 00:00:01            7             8\n"
      "    2  2038-01-19 03:14:07         1  1901-12-13 20:45:52   4294967295             0\n"
      "\n"
      "3 records, 2 trailing bytes\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_SAME_BYTES(run.err, "");

  run = RunInspect(dir, {"history", "--format", "json", "a.his"});
  EXPECT_EQ(run.status, 0);
  const Json json = Json::parse(run.out);
  EXPECT_EQ(json["trailing_bytes"], 2);
  // Stops here on a wrong count, because the lines below index the array without a check of their
  // own.
  ASSERT_EQ(json["records"].size(), 3u);
  EXPECT_EQ(json["records"][1], Json::parse(R"({"index": 1, "start": -1, "duration": 2, "end": 1,
                                                "open_offset": 7, "close_offset": 8})"));
  EXPECT_EQ(json["records"][2]["start"], 2147483647);
  // An offset of 0xFFFFFFFF must come out as 4294967295; taken as a signed number it would be -1.
  EXPECT_EQ(json["records"][2]["open_offset"], 4294967295u);

  run = RunInspect(dir, {"history", "a.his", "--format=tsv"});
  // The inner find gives the end of the header and the outer one the end of the first row, so
  // exactly these two lines are compared.
  EXPECT_SAME_BYTES(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1),
                    "index\tstart\tduration\tend\topen_offset\tclose_offset\n"
                    "0\t2026-03-01 09:50:00\t1200\t2026-03-01 10:10:00\t0\t62\n");
  // One header and three records make four line ends: TSV has neither the blank line nor the
  // totals of the text form.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
  ExpectFilesUnchanged(dir, {{"a.his", history}});
}

TEST(InspectProgram, Spans) {
  const std::string dir = Scratch({{"a.log", SessionLog()}});
  // Log lines carry no year, so --today fixes it; otherwise the expected times would depend on the
  // day the test runs. --lines stands after the operand, where an option must work as well.
  InspectRun run = RunInspect(dir, {"spans", "--today", "2026-05-01", "a.log", "--lines"});
  EXPECT_SAME_BYTES(
      run.out,
      "index  open_offset  close_offset  start                duration  end\n"
      "    0            0            62  2026-03-01 10:00:00      1800  2026-03-01 10:30:00\n"
      "    open:  01-03 10:00:00 Session opened by Ada\n"
      "    close: 01-03 10:30:00 Session end, duration 30\n"
      "    1          103           129  2026-03-02 08:00:00      3600  2026-03-02 09:00:00\n"
      "    open:  02-03 08:00:00 Line up 3\n"
      "    close: 02-03 09:00:00 Session end, duration 60\n"
      "\n"
      "2 records in log\n");
  EXPECT_EQ(run.status, 0);

  // Names the language file outright and writes the options with an equals sign; the two spans
  // must be the same. Without --lines the records hold no line text, which the comparison of the
  // whole object checks.
  run = RunInspect(dir, {"spans", "a.log", "ORVANE.LNG", "--today=2026-05-01", "--format=json"});
  EXPECT_EQ(Json::parse(run.out), Json::parse(R"({"records": [
      {"index": 0, "open_offset": 0, "close_offset": 62, "start": 1772359200, "duration": 1800,
       "end": 1772361000},
      {"index": 1, "open_offset": 103, "close_offset": 129, "start": 1772438400, "duration": 3600,
       "end": 1772442000}
    ], "warnings": []})"));
  // Ties the number written out in the JSON above to the helper that makes the fixtures' times.
  EXPECT_EQ(Seconds(3, 1, 10, 0), 1772359200);
}

TEST(InspectProgram, SpansFollowTheReaderOfEachProgram) {
  // LF alone ends a line only for brellin; brel-2 sees one line that opens and
  // closes at once. A closing line that comes before every opening line pairs
  // with offset 0, the first line. A byte of 0x80 or more comes through JSON
  // as the character of its value.
  struct Case {
    const char* id;
    std::string log;
    const char* as;
    // Just the two offsets of each expected record are compared, so the times are left out.
    Json records;
    std::vector<std::string> warnings;  // the kinds, as match gives them from the log
  };
  const std::string highByte = "01-03 10:30:00 Session end \xE9, duration 30";
  // For brellin each offset is smaller than in the CR LF log by the number of lines before it: 62
  // has two and becomes 60, 103 has three and becomes 100, 129 has four and becomes 125. To brel-2
  // the same bytes are one line, so both offsets are 0.
  const std::vector<Case> cases = {
      {"LF only, brellin",
       SessionLog("\n"),
       "brellin",
       Json::parse(R"([{"open_offset": 0, "close_offset": 60}, {"open_offset": 100,
                        "close_offset": 125}])"),
       {}},
      {"LF only, brel-2",
       SessionLog("\n"),
       "brel-2",
       Json::parse(R"([{"open_offset": 0, "close_offset": 0}])"),
       {"one_line_log"}},
      {"closing line first",
       highByte + "\r\n",
       "brel-2",
       Json::parse(R"([{"open_offset": 0, "close_offset": 0}])"),
       {"span_without_opening"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = Scratch({{"a.log", c.log}});
    InspectRun run = RunInspect(dir, {"spans", "a.log", "--as", c.as, "--today", "2026-05-01",
                                      "--format", "json", "--lines"});
    // A failed run prints no JSON and the parse below would throw, so the case ends here and shows
    // the program's own message.
    ASSERT_EQ(run.status, 0) << run.err;
    const Json records = Json::parse(run.out)["records"];
    // The loop indexes both arrays with the same i, so their sizes must agree first.
    ASSERT_EQ(records.size(), c.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i]["open_offset"], c.records[i]["open_offset"]);
      EXPECT_EQ(records[i]["close_offset"], c.records[i]["close_offset"]);
    }
    EXPECT_EQ(KindsOf(Json::parse(run.out)["warnings"]), c.warnings);
    // Picks out the third case by its log. spans is given no history, so the warning has null
    // where match names a record, and the single line serves as both opening and closing line. The
    // byte 0xE9 is the character U+00E9, which UTF-8 writes as C3 A9.
    if (c.log == highByte + "\r\n") {
      EXPECT_EQ(Json::parse(run.out)["warnings"][0]["record"], nullptr);
      EXPECT_EQ(records[0]["close_line"], "01-03 10:30:00 Session end \xC3\xA9, duration 30");
      EXPECT_EQ(records[0]["open_line"], records[0]["close_line"]);
    }
  }
}

TEST(InspectProgram, ThreadsWriteWhatOneThreadWrites) {
  // match formats a large history in batches on threads of its own: its
  // output is byte for byte that of one processor, in every format.
  if (UsableProcessors().size() < 2) GTEST_SKIP() << "one processor: match takes one thread";
  std::vector<HistoryRecordFields> records;
  for (int k = 0; k < 30000; ++k) {
    // The starts climb by 7 seconds, but each fifth record is moved an hour back, which puts the
    // history out of time order. Record 0 starts at 23:00 on 28 February, record 1 at 00:00:07 on
    // 1 March and the last at 10:19:53 on 3 March, so the range covers both spans of the log.
    records.push_back({Seconds(3, 1, 0, 0) + k * 7 - (k % 5 == 0 ? 3600 : 0), k % 3600,
                       static_cast<uint32_t>(k), 0});
  }
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", HistoryBytes(records, "")}});
  for (const char* format : {"text", "tsv", "json"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> args = {"match",      "a.log",    "a.his", "--today",
                                           "2026-05-01", "--format", format};
    const ProgramRun all = RunInspect(dir, args);
    // Confining the same command to one processor gives the output of a single thread to compare
    // with.
    const ProgramRun one =
        RunProgram(BrelInspect(), args, {.directory = dir, .oneProcessor = true});
    EXPECT_EQ(all.status, 0);
    EXPECT_SAME_BYTES(all.out, one.out);
    // In TSV the warnings go to standard error, so that stream has to agree too.
    EXPECT_SAME_BYTES(all.err, one.err);
    // Two empty outputs would also be equal; more than 1,200,000 bytes, 40 for each record, shows
    // that the table was really written.
    EXPECT_GT(all.out.size(), 30000u * 40);
  }
}

TEST(InspectProgram, TsvIsUtf8) {
  // Log bytes of 0x80 or more and control bytes come escaped, so that the
  // TSV decodes as UTF-8 (it is ASCII) and a tab inside a line splits no
  // cell.
  const std::string line = "01-03 10:30:00 Session end \xE9\x80\xFF\t\x01, duration 30";
  // The opening line is 36 bytes and its CR LF two, so the closing line starts at 38, the offset
  // in the expected row.
  const std::string dir = Scratch({{"a.log", SessionLines[0] + "\r\n" + line + "\r\n"}});
  const InspectRun run =
      RunInspect(dir, {"spans", "a.log", "--lines", "--format", "tsv", "--today", "2026-05-01"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(DecodesAsUtf8(run.out)) << run.out;
  // The same decoder must refuse the raw line, which shows that the check above is able to fail.
  EXPECT_FALSE(DecodesAsUtf8(line));
  // Everything after the header is compared. A tab that came through unescaped would add a cell to
  // this row; it must appear as a backslash and a t.
  EXPECT_SAME_BYTES(run.out.substr(run.out.find('\n') + 1),
                    "0\t0\t38\t2026-03-01 10:00:00\t1800\t2026-03-01 10:30:00\t" + SessionLines[0] +
                        "\t01-03 10:30:00 Session end \\xE9\\x80\\xFF\\t\\x01, duration 30\n");
}

TEST(InspectProgram, Match) {
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
  // Record 0 takes span 0 and its offsets go from 0 and 0 to 0 and 62, so it changes. Record 2
  // takes span 1 but already holds 103 and 129: it counts as matched and not as changed, hence two
  // matched and one that would change. The offset columns show the values as a run would leave
  // them.
  const std::string expected =
      "index  start                duration  end                  takes  open_offset  "
      "close_offset  changes\n"
      "    0  2026-03-01 09:50:00      1200  2026-03-01 10:10:00  0                0            "
      "62  yes\n"
      "    1  2026-03-01 11:00:00       600  2026-03-01 11:10:00  -                0             "
      "0  no\n"
      "    2  2026-03-02 08:30:00      3600  2026-03-02 09:30:00  1              103           "
      "129  no\n"
      "    3  2026-03-03 00:00:00        60  2026-03-03 00:01:00  -                0             "
      "0  no\n"
      "\n"
      "2 records in log\n"
      "4 records in history\n"
      "2 records matched\n"
      "1 records would change\n";
  // Options before, between and after the operands, and both readers on a
  // log of CR LF lines.
  const std::vector<std::vector<std::string>> commands = {
      {"match", "a.log", "a.his", "--today", "2026-05-01"},
      {"match", "--today", "2026-05-01", "a.log", "a.his", "ORVANE.LNG"},
      {"match", "a.log", "--as", "brel-2", "a.his", "--today=2026-05-01", "--format", "text"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[1]);
    InspectRun run = RunInspect(dir, args);
    EXPECT_SAME_BYTES(run.out, expected);
    EXPECT_EQ(run.status, 0);
    EXPECT_SAME_BYTES(run.err, "");
  }

  InspectRun run =
      RunInspect(dir, {"match", "a.log", "a.his", "--today", "2026-05-01", "--format", "json"});
  const Json json = Json::parse(run.out);
  EXPECT_EQ(json["counts"],
            Json::parse(R"({"log": 2, "history": 4, "matched": 2, "would_change": 1})"));
  // In JSON takes is a list of span indexes, empty where the text form has a dash.
  EXPECT_EQ(json["records"][0], Json::parse(R"({"index": 0, "start": 1772358600, "duration": 1200,
      "end": 1772359800, "open_offset": 0, "close_offset": 62, "takes": [0], "changes": true})"));
  EXPECT_EQ(json["warnings"], Json::array());
  EXPECT_EQ(json["records"][1]["takes"], Json::array());
  EXPECT_EQ(json["records"][2]["takes"], Json::parse("[1]"));
  EXPECT_EQ(json["records"][2]["changes"], false);
  // match only predicts: after the four runs above both files must still hold their first bytes.
  ExpectFilesUnchanged(dir, {{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
}

// The warnings of a dry run in its three formats, which must say the same:
// the JSON "warnings" array, the text's "warning: " lines after the counts,
// and TSV's lines on standard error.
Json WarningsInEveryFormat(const std::string& dir, std::vector<std::string> args) {
  // args is a copy, and the format goes last so that args.back() can be swapped for the next one.
  // The JSON run comes first because its messages are what the other formats are checked against.
  args.insert(args.end(), {"--format", "json"});
  const InspectRun json = RunInspect(dir, args);
  EXPECT_EQ(json.status, 0) << json.err;
  const Json warnings = Json::parse(json.out)["warnings"];
  std::string lines;
  for (const Json& warning : warnings) {
    lines += "warning: " + warning["message"].get<std::string>() + "\n";
  }
  args.back() = "text";
  const InspectRun text = RunInspect(dir, args);
  // The last count line marks where the warnings begin. What follows it to the end of the output
  // must be exactly the warning lines in the JSON's order, or nothing when there are none.
  const size_t counts = text.out.rfind(" records would change\n");
  EXPECT_NE(counts, std::string::npos) << text.out;
  EXPECT_SAME_BYTES(text.out.substr(text.out.find('\n', counts) + 1), lines);
  args.push_back("--summary");
  const InspectRun summary = RunInspect(dir, args);
  // A blank line separates the table from the counts, so the text after the last blank line is the
  // counts and the warnings; --summary must print just that.
  EXPECT_SAME_BYTES(summary.out, text.out.substr(text.out.rfind("\n\n") + 2));
  // Takes --summary off again, so that back() is once more the value of --format.
  args.pop_back();
  args.back() = "tsv";
  const InspectRun tsv = RunInspect(dir, args);
  EXPECT_SAME_BYTES(tsv.err, lines);
  // A warning among the rows would be read as data, so none may stand on standard output.
  EXPECT_EQ(tsv.out.find("warning"), std::string::npos);
  return warnings;
}

TEST(InspectProgram, WarningsOnFixtures) {
  // The session log with a closing line before its first opening line: the
  // log begins inside a session.
  const std::string insideSession = "01-03 09:00:00 Session end, duration 5\r\n" + SessionLog();
  // The session log's spans in the wrong order: the second first.
  std::string backwards;
  for (size_t i : {3, 4, 0, 1, 2}) backwards += SessionLines[i] + "\r\n";
  // This is 08:00 on 1 March 2025: no 29 February lies between, so 365 days are exactly a year.
  const int32_t yearEarlier = Seconds(3, 1, 8, 0) - 365 * 86400;
  // 1964, a time no log line of any year from 1970 to 2099 is given.
  const int32_t in1964 = Seconds(3, 1, 9, 50) - 22645 * 86400;
  struct Case {
    const char* id;
    std::string log;
    std::string history;
    const char* as;
    const char* today;
    // Compared in order and number; an empty list means that no warning may come.
    std::vector<std::string> kinds;
    Json fields;  // fields of the first warning
  };
  // The numbers follow from the fixtures. The LF log is 165 bytes with five line feeds. The
  // closing line that does not decode starts at 38, after a 36-byte line and its CR LF. In the log
  // that begins inside a session the first closing line stands at offset 0 with no opening line
  // before it, so both its offsets are 0. Three bytes after four records give after_record 3; with
  // no whole record it is null.
  const std::vector<Case> cases = {
      {"in order, the fixture", SessionLog(), SessionHistory(), "brellin", "2026-05-01", {}, {}},
      {"partly out of time order",
       SessionLog(),
       HistoryBytes({{Seconds(3, 2, 8, 30), 3600, 0, 0},
                     {Seconds(3, 1, 9, 50), 1200, 0, 0},
                     {Seconds(3, 3, 0, 0), 60, 0, 0}},
                    ""),
       "brellin",
       "2026-05-01",
       {"history_out_of_order"},
       {{"record", 1}, {"taking_nothing", 2}}},
      {"a log that begins inside a session",
       insideSession,
       HistoryBytes({{yearEarlier, 60, 0, 0}, {Seconds(3, 1, 9, 50), 1200, 0, 0}}, ""),
       "brel-2",
       "2026-05-01",
       {"span_without_opening"},
       {{"span", 0}, {"open_offset", 0}, {"close_offset", 0}, {"record", 0}}},
      {"LF line ends, brel-2",
       SessionLog("\n"),
       SessionHistory(),
       "brel-2",
       "2026-05-01",
       {"one_line_log"},
       {{"bytes", 165}, {"line_feeds", 5}}},
      {"LF line ends, brellin",
       SessionLog("\n"),
       SessionHistory(),
       "brellin",
       "2026-05-01",
       {},
       {}},
      {"a closing line whose timestamp does not decode",
       SessionLines[0] + "\r\n01-03 1x:30:00 Session end, duration 30\r\n" + SessionLines[3] +
           "\r\n" + SessionLines[4] + "\r\n",
       SessionHistory(),
       "brellin",
       "2026-05-01",
       {"span_without_closing_time"},
       {{"span", 0}, {"close_offset", 38}, {"count", 1}}},
      {"spans out of time order",
       backwards,
       SessionHistory(),
       "brellin",
       "2026-05-01",
       {"spans_out_of_order"},
       {{"span", 1}, {"count", 1}}},
      {"a year apart",
       SessionLog(),
       SessionHistory(),
       "brellin",
       "2027-05-01",
       {"no_match", "years_apart"},
       {}},
      {"no year of the table reaches the history",
       SessionLog(),
       HistoryBytes({{in1964, 1200, 0, 0}}, ""),
       "brellin",
       "2026-05-01",
       {"no_match"},
       {}},
      {"in the gaps",
       SessionLog(),
       HistoryBytes({{Seconds(3, 1, 11, 0), 600, 0, 0}}, ""),
       "brel-2",
       "2026-05-01",
       {"no_match"},
       {}},
      {"an opening marker that also begins the closing lines",
       SessionLines[0] + "\r\n01-03 10:30:00 Line up 3, Session end, duration 30\r\n" +
           SessionLines[3] + ", Session end, duration 60\r\n",
       SessionHistory(),
       "brellin",
       "2026-05-01",
       {"spans_on_one_line", "no_match"},
       {{"count", 2}, {"span", 0}, {"offset", 38}, {"marker", "Line up "}, {"string", 17}}},
      {"bytes after the last whole record",
       SessionLog(),
       SessionHistory("xyz"),
       "brellin",
       "2026-05-01",
       {"history_trailing_bytes"},
       {{"bytes", 3}, {"after_record", 3}}},
      {"bytes and no whole record",
       SessionLog(),
       HistoryBytes({}, "xyz"),
       "brellin",
       "2026-05-01",
       {"history_trailing_bytes", "no_match"},
       {{"bytes", 3}, {"after_record", nullptr}}},
      {"no records",
       SessionLog(),
       HistoryBytes({}, ""),
       "brellin",
       "2026-05-01",
       {"no_match"},
       {{"history_records", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = Scratch({{"a.log", c.log}, {"a.his", c.history}});
    const Json warnings =
        WarningsInEveryFormat(dir, {"match", "a.log", "a.his", "--as", c.as, "--today", c.today});
    EXPECT_EQ(KindsOf(warnings), c.kinds) << warnings.dump();
    // An empty fields value has no items, so warnings[0] is touched only in cases that also expect
    // a warning.
    for (const auto& [name, value] : c.fields.items()) {
      EXPECT_EQ(warnings[0][name], value) << name;
    }
    ExpectFilesUnchanged(dir, {{"a.log", c.log}, {"a.his", c.history}});
  }
}

TEST(InspectProgram, TheWarningsExplain) {
  // The messages themselves, on three of the fixtures above.
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
  // With the date a year later the log's spans fall in March 2027 while the history stays in March
  // 2026, so nothing meets and both messages below are due.
  Json warnings = WarningsInEveryFormat(dir, {"match", "a.log", "a.his", "--today", "2027-05-01"});
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0]["message"],
            "No log span meets a history record: the log's spans run from 2027-03-01 10:00:00 to "
            "2027-03-02 09:00:00, the history's records from 2026-03-01 09:50:00 to 2026-03-03 "
            "00:01:00.");
  EXPECT_EQ(warnings[1]["message"],
            "They lie about a year apart: log lines carry no year, and it is inferred from the "
            "date 2027-05-01; on 2026-05-01 (--today 2026-05-01) the spans would fall a year "
            "earlier, among the history's records, and a run would print \"2 records "
            "matched\".");
  // The advised date is a field of its own as well, so it can be used without cutting it out of
  // the message.
  EXPECT_EQ(warnings[1]["date"], "2026-05-01");

  WriteBytes(
      dir + "/b.his",
      HistoryBytes({{Seconds(3, 3, 0, 0), 60, 0, 0}, {Seconds(3, 1, 9, 50), 1200, 0, 0}}, ""));
  // Record 0, of 3 March, lies after both spans and so passes over them. Record 1, from 09:50 to
  // 10:10 on 1 March, would meet the first span, but that span is no longer offered to it. Nothing
  // matches although the two time ranges overlap.
  warnings = WarningsInEveryFormat(dir, {"match", "a.log", "b.his", "--today", "2026-05-01"});
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0]["message"],
            "The history is out of time order: record 1 starts at 2026-03-01 09:50:00, before "
            "record 0 (2026-03-03 00:00:00); a record is offered only the spans that no record "
            "before it passed over, and 1 record from record 1 on takes nothing. Sort the "
            "history by start time before the run.");
  EXPECT_EQ(warnings[1]["message"],
            "No log span meets a history record: the log's spans run from 2026-03-01 10:00:00 to "
            "2026-03-02 09:00:00, the history's records from 2026-03-01 09:50:00 to 2026-03-03 "
            "00:01:00. The history is out of time order (record 1 starts before record 0), and a "
            "record is offered only the spans that no record before it passed over.");
}

TEST(InspectProgram, ABetterDateIsAdvisedAndWorksWhenFollowed) {
  // A log of January and March 2026 and its history, looked at early in
  // 2027: January's lines take 2027 (their month is not after the current
  // one), March's 2026, so the log's clock seems to go back and nothing
  // matches, though the time ranges overlap. The best date, the nearest of
  // those on which every line takes 2026, is 2026-12-31; the dry run and
  // both programs match all three spans there.
  const std::string log =
      "01-01 10:00:00 Session opened by Bea\r\n01-01 10:30:00 Session end, duration 30\r\n" +
      SessionLog();
  // One record for each span of the log, in time order and overlapping it: 09:50 to 10:10 meets
  // 10:00 to 10:30. On a date that gives the log its right years all three match.
  const std::string history = HistoryBytes({{Seconds(1, 1, 9, 50), 1200, 0, 0},
                                            {Seconds(3, 1, 9, 50), 1200, 0, 0},
                                            {Seconds(3, 2, 8, 30), 3600, 0, 0}},
                                           "");
  // These dates reach from the first day of 2027 to the last on which March is still after the
  // current month. In that stretch the log's January falls in 2027 and its March in 2026, so the
  // outcome is the same on all four.
  for (const char* today : {"2027-01-01", "2027-01-04", "2027-01-31", "2027-02-28"}) {
    SCOPED_TRACE(today);
    const std::string dir = Scratch({{"a.log", log}, {"a.his", history}});
    const Json warnings = WarningsInEveryFormat(dir, {"match", "a.log", "a.his", "--today", today});
    // The fields of the third warning are read below, so the case stops if the list is a different
    // one.
    ASSERT_EQ(KindsOf(warnings),
              (std::vector<std::string>{"spans_out_of_order", "no_match", "better_date"}));
    EXPECT_EQ(warnings[2]["today"], today);
    EXPECT_EQ(warnings[2]["today_matches"], 0);
    EXPECT_EQ(warnings[2]["date"], "2026-12-31");
    EXPECT_EQ(warnings[2]["matches"], 3);
    // The advice is tried on match first, which must then find three matches and nothing to warn
    // about.
    const InspectRun advised =
        RunInspect(dir, {"match", "a.log", "a.his", "--today", "2026-12-31", "--format", "json"});
    const Json prediction = Json::parse(advised.out);
    EXPECT_EQ(prediction["counts"]["matched"], 3);
    EXPECT_EQ(prediction["warnings"], Json::array());
    for (const Program& program : BothPrograms()) {
      // The programs get the advised date from a faked clock, where match takes it from --today.
      const ProgramRun run = RunProgram(program, {"a.log", "a.his"},
                                        {.directory = dir, .fakeDate = "2026-12-31 12:00:00"});
      EXPECT_NE(run.out.find("\x0F 3 records matched\r\n"), std::string::npos) << run.out;
      // The run has patched a.his, so the next program needs the first bytes back to start from
      // the same state.
      WriteBytes(dir + "/a.his", history);
    }
  }
}

TEST(InspectProgram, TheAdviceWorksWhenFollowed) {
  // The date years_apart advises is one on which the dry run and both
  // programs match, also where today's date itself lies outside 1970-2099's
  // reach of the history.
  for (const char* today : {"2027-05-01", "2024-02-29", "2099-12-31", "1980-01-15"}) {
    // With 2024-02-29 the log's March is after the current month and takes 2023, and with
    // 1980-01-15 it takes 1979, so there the spans lie years before the history. With 2027-05-01
    // and 2099-12-31 they lie after it. The advice has to work in both directions.
    SCOPED_TRACE(today);
    const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
    const Json warnings = WarningsInEveryFormat(dir, {"match", "a.log", "a.his", "--today", today});
    ASSERT_EQ(KindsOf(warnings), (std::vector<std::string>{"no_match", "years_apart"}));
    // The date is read from the warning and not written out, so the test checks that the advice
    // works and not which day is chosen.
    const std::string date = warnings[1]["date"];
    const InspectRun advised =
        RunInspect(dir, {"match", "a.log", "a.his", "--today", date, "--format", "json"});
    const Json prediction = Json::parse(advised.out);
    // The warning promises a number of matches for that date, and following it must give the same
    // number. The next line rules out an agreement on zero.
    EXPECT_EQ(prediction["counts"]["matched"], warnings[1]["matches"]);
    EXPECT_GT(prediction["counts"]["matched"], 0);
    EXPECT_EQ(prediction["warnings"], Json::array());
    for (const Program& program : BothPrograms()) {
      const ProgramRun run = RunProgram(program, {"a.log", "a.his"},
                                        {.directory = dir, .fakeDate = date + " 12:00:00"});
      EXPECT_NE(run.out.find("\x0F " + std::to_string(prediction["counts"]["matched"].get<int>()) +
                             " records matched\r\n"),
                std::string::npos)
          << run.out;
      // Puts back the bytes the run has patched before the next program reads them.
      WriteBytes(dir + "/a.his", SessionHistory());
    }
  }
}

TEST(InspectProgram, NoWarningsOnTheSamples) {
  const std::string dir = MakeScratchDirectory();
  for (const char* name : {"ORVANE.LNG", "session.log", "history.dat"}) {
    // Works on copies, so the programs under test are not run on the sample files themselves.
    WriteBytes(dir + "/" + name, ReadBytes(std::string(BREL_SAMPLES_DIR) + "/" + name));
  }
  for (const char* as : {"brellin", "brel-2"}) {
    SCOPED_TRACE(as);
    // The helper also checks that the text and TSV forms are free of warnings, so the empty list
    // here speaks for all the formats.
    EXPECT_EQ(WarningsInEveryFormat(dir, {"match", "session.log", "history.dat", "--as", as,
                                          "--today", "2026-12-20"}),
              Json::array());
  }
}

TEST(InspectProgram, NamesAsTheRunCutsThem) {
  // brel-inspect takes the files a run would take from the same arguments,
  // by the --as program's word rule: against both programs, the counts, the
  // file the run patches and the files it leaves alone.
  struct Case {
    const char* id;
    std::vector<std::string> args;  // the run's arguments, match's operands
    bool cut = true;                // the run cuts the names otherwise than given
  };
  // Joined by blanks, a.log and "my h.lng" read as three words: the log a.log, the history my and
  // the language file h.lng. The cases with cut left true are those where the names come out
  // otherwise than given.
  const std::vector<Case> cases = {
      {"plain", {"a.log", "a.his"}, false},
      {"a blank in the history's name", {"a.log", "my h.lng"}},
      {"two blanks in the history's name", {"a.log", "my  h.lng"}},
      {"a blank in the log's name", {"my a.log", "a.his"}},
      {"two blanks before the history", {"a.log", "  my"}},
      {"an empty language name", {"a.log", "my", ""}},
      {"an empty log name", {"", "a.his"}},
      {"the log and the history in one argument", {"a.log a.his"}},
      {"the log alone", {"a.log"}},
      {"names beyond ASCII", {"\xC3\xA9t\xC3\xA9.log", "n\xC3\xB6.his"}, false},
  };
  // The directory holds the names as given and also pieces they can be cut into, such as my and
  // h.lng beside my h.lng. A wrong forecast can then show as a patch to another file.
  const std::map<std::string, std::string> files = {{"a.log", SessionLog()},
                                                    {"my a.log", SessionLog()},
                                                    {"a.his", SessionHistory()},
                                                    {"my", SessionHistory()},
                                                    {"my h.lng", SessionHistory()},
                                                    {"my  h.lng", SessionHistory()},
                                                    {"h.lng", TestLanguage()},
                                                    {"  my", SessionHistory()},
                                                    {"\xC3\xA9t\xC3\xA9.log", SessionLog()},
                                                    {"n\xC3\xB6.his", SessionHistory()}};
  for (const Case& c : cases) {
    for (const auto& [program, as] :
         {std::pair{&Brellin(), "brellin"}, std::pair{&Brel2(), "brel-2"}}) {
      SCOPED_TRACE(std::string(c.id) + ", " + as);
      const std::string dir = Scratch(files);
      std::vector<std::string> args = {"match"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      // The run's words go in unchanged and in their order, with match's own options after them,
      // so both sides start from the same names.
      args.insert(args.end(), {"--as", as, "--today", "2026-05-01", "--format", "json"});
      const InspectRun dry = RunInspect(dir, args);
      // Comes after match, so that the forecast is made from files not yet patched.
      const ProgramRun run = RunProgram(*program, c.args, {.directory = dir, .fakeDate = RunDate});
      // Status 7 means that the program printed its usage for want of words. match must foresee
      // this and fail with its own status 2, and neither of them may have changed a file.
      if (run.status == 7) {
        EXPECT_EQ(dry.status, 2);
        EXPECT_NE(dry.err.find("would print its usage text and end with status 7"),
                  std::string::npos)
            << dry.err;
        ExpectFilesUnchanged(dir, files);
        continue;
      }
      if (run.status != 0) {
        EXPECT_EQ(dry.status, 2);
        // The run's exit status is its error number, so the same number must stand in match's
        // message. A warning line about how the arguments are joined has to follow it.
        EXPECT_NE(dry.err.find("(error " + std::to_string(run.status) + ")"), std::string::npos)
            << dry.err;
        EXPECT_NE(dry.err.find("\nwarning: " + std::string(as) + " joins its arguments"),
                  std::string::npos)
            << dry.err;
        ExpectFilesUnchanged(dir, files);
        continue;
      }
      ASSERT_EQ(dry.status, 0) << dry.err;
      const Json prediction = Json::parse(dry.out);
      // PrintedCount gives -1 when the line is missing, which no count equals, so a run without
      // its summary line fails here too.
      EXPECT_EQ(prediction["counts"]["matched"], PrintedCount(run.out, " records matched"));
      // The file the run patched is the one the dry run names.
      std::string patched = c.cut ? "" : c.args[1];
      const Json warnings = prediction["warnings"];
      if (c.cut) {
        // The name of the history really used comes from this warning, which must be the only one.
        // For names taken as given it is simply the second argument.
        ASSERT_EQ(KindsOf(warnings), std::vector<std::string>{"names_cut"});
        patched = warnings[0]["history"];
      } else {
        EXPECT_EQ(warnings, Json::array());
      }
      std::map<std::string, std::string> expected = files;
      // Puts the predicted offsets into that one file and leaves the others as they were, so the
      // comparison covers both the patch and the files the run must not touch.
      expected[patched] = PredictedHistory(files.at(patched), prediction["records"]);
      // If no change were foreseen, the comparison below would pass even for a run that patched
      // nothing.
      EXPECT_TRUE(expected[patched] != files.at(patched)) << "the dry run foresees no patch";
      ExpectFilesUnchanged(dir, expected);
    }
  }
}

TEST(InspectProgram, Diff) {
  // Seven trailing bytes after four records: 2 + 400 + 7 = 409, the before_length expected further
  // down.
  const std::string before = SessionHistory("tail!!!");
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", before}, {"b.his", before}});
  InspectRun run = RunInspect(dir, {"diff", "a.his", "b.his"});
  EXPECT_SAME_BYTES(run.out, "The files are the same.\n");
  EXPECT_EQ(run.status, 0);

  // After a real run: exactly the record whose bytes changed.
  ProgramRun patch =
      RunProgram(Brellin(), {"a.log", "b.his"}, {.directory = dir, .fakeDate = RunDate});
  // The rest of the test builds on a patched b.his, so a failed run ends it here.
  ASSERT_EQ(patch.status, 0);
  const std::string after = ReadBytes(dir + "/b.his");
  run = RunInspect(dir, {"diff", "a.his", "b.his"});
  // Record 2 matches a span as well, but it already held those offsets and its bytes stay the
  // same, so record 0 alone is listed.
  EXPECT_SAME_BYTES(
      run.out,
      "index  old_open_offset  old_close_offset  new_open_offset  new_close_offset  "
      "other_bytes_changed\n"
      "    0                0                 0                0                62  no\n"
      "\n"
      "1 records differ.\n"
      "Nothing changed outside bytes 28-35 of a record, in the length or in the "
      "signature.\n");
  // Status 1 says that the files differ, as 0 above says that they are the same; failures end with
  // 2.
  EXPECT_EQ(run.status, 1);

  // Changes a run never makes: a byte outside the offsets, the signature, the
  // length.
  std::string changed = after;
  changed[0] = '\xF2';
  // 2 + 300 + 50 = 352 is byte 50 of record 3, outside bytes 28 to 35. Flipping one bit makes it
  // differ whatever its value is.
  changed[2 + 100 * 3 + 50] ^= 1;
  // Drops the last trailing byte, so the length goes from 409 to 408 and the trailing bytes
  // change, while all four records stay whole.
  changed.pop_back();
  WriteBytes(dir + "/c.his", changed);
  run = RunInspect(dir, {"diff", "--format", "json", "a.his", "c.his"});
  EXPECT_EQ(run.status, 1);
  // Record 3 is listed although its old and new offsets are equal, because a change in its other
  // bytes is enough. Records 1 and 2 are the same in both files and are left out.
  EXPECT_EQ(Json::parse(run.out), Json::parse(R"({"records": [
      {"index": 0, "old_open_offset": 0, "old_close_offset": 0, "new_open_offset": 0,
       "new_close_offset": 62, "other_bytes_changed": false},
      {"index": 3, "old_open_offset": 0, "old_close_offset": 0, "new_open_offset": 0,
       "new_close_offset": 0, "other_bytes_changed": true}],
    "length_changed": true, "signature_changed": true, "trailing_bytes_changed": true,
    "before_length": 409, "after_length": 408})"));
  run = RunInspect(dir, {"diff", "a.his", "c.his"});
  EXPECT_NE(run.out.find("\nChanged beyond what a run changes: bytes outside 28-35 of record 3; "
                         "the trailing bytes; the length (409 bytes before, 408 after); the "
                         "signature.\n"),
            std::string::npos)
      << run.out;

  // Only the trailing bytes differ.
  std::string tail = before;
  // The length and the records stay the same; the one byte at 408 is different.
  tail.back() = '?';
  WriteBytes(dir + "/d.his", tail);
  run = RunInspect(dir, {"diff", "a.his", "d.his", "--format", "tsv"});
  // TSV lists records alone, so a difference in the trailing bytes leaves just the header, and the
  // status is what tells.
  EXPECT_SAME_BYTES(run.out,
                    "index\told_open_offset\told_close_offset\tnew_open_offset\tnew_close_offset\t"
                    "other_bytes_changed\n");
  EXPECT_EQ(run.status, 1);
  run = RunInspect(dir, {"diff", "a.his", "d.his"});
  EXPECT_NE(run.out.find("Changed beyond what a run changes: the trailing bytes.\n"),
            std::string::npos);

  // Cut to fewer records, with new trailing bytes: the trailing bytes after
  // each file's own last record are compared.
  const std::string history = HistoryBytes({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, "");
  // Two whole records are kept, and 88 bytes stand where the third began: 2 + 200 + 88 = 290.
  // Being fewer than 100 they are trailing bytes and not a record, while e.his has no trailing
  // bytes after its third record.
  const std::string cut = history.substr(0, 2 + 200) + std::string(88, 'x');
  WriteBytes(dir + "/e.his", history);
  WriteBytes(dir + "/f.his", cut);
  run = RunInspect(dir, {"diff", "e.his", "f.his", "--format", "json"});
  EXPECT_EQ(run.status, 1);
  // The first two records are equal and the third exists in one file only, so no record is listed.
  // The length and the trailing bytes are what report the loss.
  EXPECT_EQ(Json::parse(run.out), Json::parse(R"({"records": [], "length_changed": true,
      "signature_changed": false, "trailing_bytes_changed": true, "before_length": 302,
      "after_length": 290})"));
  // With the files swapped the two lengths change places and the findings stay the same.
  run = RunInspect(dir, {"diff", "f.his", "e.his"});
  EXPECT_SAME_BYTES(run.out,
                    "index  old_open_offset  old_close_offset  new_open_offset  new_close_offset  "
                    "other_bytes_changed\n"
                    "\n"
                    "0 records differ.\n"
                    "Changed beyond what a run changes: the trailing bytes; the length (290 bytes "
                    "before, 302 after).\n");
  // b.his is held against its bytes after the real run, since that run was expected to patch it;
  // diff itself may change neither of its operands.
  ExpectFilesUnchanged(dir, {{"a.log", SessionLog()},
                             {"a.his", before},
                             {"b.his", after},
                             {"e.his", history},
                             {"f.his", cut}});
}

TEST(InspectProgram, HelpAndVersion) {
  // Holds just the language file: neither help nor version needs a log or a history.
  const std::string dir = Scratch({});
  InspectRun run = RunInspect(dir, {"--version"});
  EXPECT_SAME_BYTES(run.out, "brel-inspect 1.0\n");
  EXPECT_EQ(run.status, 0);
  for (const char* command : {"history", "spans", "match", "diff"}) {
    run = RunInspect(dir, {command, "--help"});
    EXPECT_EQ(run.status, 0);
    // The usage line must name the subcommand asked about, which tells its help from the general
    // one.
    EXPECT_NE(run.out.find(std::string("Usage: brel-inspect ") + command), std::string::npos);
    EXPECT_SAME_BYTES(run.err, "");
  }
  run = RunInspect(dir, {"--help"});
  EXPECT_NE(run.out.find("Subcommands:"), std::string::npos);
}

// One command line that must fail. err leaves out the leading "brel-inspect: " and the last line
// end, which the loop adds, and it is compared whole, with any warning lines that follow the
// error.
struct FailureCase {
  const char* id;
  std::vector<std::string> args;
  std::string err;
};

TEST(InspectProgram, FailuresSayWhatIsWrongAndChangeNothing) {
  const std::string tryMatch = "Try 'brel-inspect match --help' for more information.";
  const std::string historyAsLanguage =
      "warning: The language file a.his looks like a history: it begins with F1 00, a "
      "history's signature, and its 402 bytes are 2 and whole 100-byte records. A run takes it "
      "as its language file all the same, and its markers from whatever bytes stand where "
      "strings 2, 17, 467 and 468 would; give the language file as the third name.";
  // A history whose NUL bytes end more than 468 pieces, as a large one's do.
  std::string big("\xF1\x00", 2);
  // Each of the 100 rounds adds ten pieces of nine letters and a NUL, 100 bytes, so the file has 2
  // + 10000 = 10002 bytes and passes for whole records. With over 1000 NULs it also has strings
  // enough to be taken as a language file, and the failure comes later, at the log.
  for (int i = 0; i < 100; ++i) {
    for (int k = 0; k < 10; ++k) big += std::string(9, static_cast<char>('a' + i % 26)) + '\0';
  }
  // The cases also fix the order of the checks: language file, log, history. With x.lng missing
  // the error names it, although ORVANE.LNG is no history either. After -- the word --today is the
  // third operand and so the language file's name. few.lng has 467 strings, one short of the 468
  // needed.
  const std::vector<FailureCase> cases = {
      {"missing history", {"history", "none.his"}, "none.his: File not found (error 2)"},
      {"history in a missing directory",
       {"history", "no/a.his"},
       "no/a.his: Path not found (error 3)"},
      {"history is a directory", {"history", "."}, ".: File access denied (error 5)"},
      {"bad signature",
       {"history", "bad.his"},
       "bad.his: Bad history file: it does not begin with the bytes F1 00 (error 10)"},
      {"one-byte history",
       {"match", "a.log", "short.his", "--today", "2026-05-01"},
       "short.his: Disk read error: the file ends too early (error 100)"},
      {"missing language", {"spans", "a.log", "none.lng"}, "none.lng: File not found (error 2)"},
      {"bad language",
       {"match", "a.log", "a.his", "few.lng"},
       "few.lng: Bad language file: it holds fewer than 468 strings (error 8)"},
      {"no closing line",
       {"match", "open.log", "a.his", "--as", "brel-2"},
       "open.log: No records found: the log holds no closing line (error 9)"},
      {"missing log", {"spans", "none.log"}, "none.log: File not found (error 2)"},
      {"a history as the language file",
       {"match", "a.log", "b.his", "a.his"},
       "a.his: Bad language file: it holds fewer than 468 strings (error 8)\n" + historyAsLanguage},
      {"a history of more NULs than a language file's strings",
       {"match", "a.log", "b.his", "big.his"},
       "a.log: No records found: the log holds no closing line (error 9)\n"
       "warning: The language file big.his looks like a history: it begins with F1 00, a "
       "history's signature, and its 10002 bytes are 2 and whole 100-byte records. A run takes "
       "it as its language file all the same, and its markers from whatever bytes stand where "
       "strings 2, 17, 467 and 468 would; give the language file as the third name."},
      {"the language file as the log",
       {"match", "ORVANE.LNG", "a.his"},
       "ORVANE.LNG: No records found: the log holds no closing line (error 9)\n"
       "warning: The log ORVANE.LNG looks like a language file: its first block is text in 470 "
       "NUL-ended strings. Give the log as the first name."},
      {"the language file as the history",
       {"match", "a.log", "ORVANE.LNG", "x.lng"},
       "x.lng: File not found (error 2)\n"
       "warning: The history ORVANE.LNG looks like a language file: its first block is text in "
       "470 NUL-ended strings. Give the history as the second name."},
      {"a language file as the history",
       {"match", "a.log", "few.lng"},
       "few.lng: Bad history file: it does not begin with the bytes F1 00 (error 10)\n"
       "warning: The history few.lng looks like a language file: its first block is text in 467 "
       "NUL-ended strings. Give the history as the second name."},
      {"after -- every word is an operand",
       {"match", "--", "a.log", "a.his", "--today"},
       "--today: File not found (error 2)"},
      {"missing history after the log",
       {"match", "a.log", "none.his"},
       "none.his: File not found (error 2)"},
      {"missing second file", {"diff", "a.his", "none.his"}, "none.his: File not found (error 2)"},
      {"no subcommand",
       {},
       "command line: A subcommand is required\n"
       "Try 'brel-inspect --help' for more information."},
      {"unknown subcommand",
       {"patch", "a.log"},
       "command line: 'patch' is not a subcommand: history, spans, match, diff or timeline\n"
       "Try 'brel-inspect --help' for more information."},
      {"one name, as a run's one word",
       {"match", "a.log"},
       "match: given these names, brellin would find fewer than two words on its command line: "
       "it would print its usage text and end with status 7\n" +
           tryMatch},
      {"extra operand",
       {"diff", "a.his", "a.his", "a.his"},
       "diff: The following argument was not expected: a.his\n"
       "Try 'brel-inspect diff --help' for more information."},
      {"bad --as",
       {"match", "a.log", "a.his", "--as", "brel-3"},
       "match: --as: brel-3 not in {brellin,brel-2}\n" + tryMatch},
      {"bad --format",
       {"history", "a.his", "--format", "xml"},
       "history: --format: xml not in {text,tsv,json}\n"
       "Try 'brel-inspect history --help' for more information."},
      {"--lines is for spans",
       {"match", "a.log", "a.his", "--lines"},
       "match: unknown option --lines\n" + tryMatch},
      {"unknown option",
       {"history", "-x", "a.his"},
       "history: unknown option -x\nTry 'brel-inspect history --help' for more information."},
      {"a short option, after an operand",
       {"timeline", "a.log", "a.his", "-o", "z2.svg"},
       "timeline: unknown option -o (did you mean --output?)\nTry 'brel-inspect timeline "
       "--help' for more information."},
      {"a slip",
       {"match", "a.log", "a.his", "--sumary"},
       "match: unknown option --sumary (did you mean --summary?)\n" + tryMatch},
      {"unknown option before the subcommand",
       {"-x"},
       "command line: unknown option -x: a subcommand comes first, its options after it\n"
       "Try 'brel-inspect --help' for more information."},
      {"empty name",
       {"history", ""},
       "history: HISTORY is an empty name: it names no file\n"
       "Try 'brel-inspect history --help' for more information."},
      {"empty second name",
       {"diff", "a.his", ""},
       "diff: AFTER is an empty name: it names no file\n"
       "Try 'brel-inspect diff --help' for more information."},
      {"empty log name: the run prints its usage",
       {"match", "", "a.his"},
       "match: given these names, brellin would find fewer than two words on its command line: "
       "it would print its usage text and end with status 7\n" +
           tryMatch},
      {"two blanks: brel-2 prints its usage",
       {"match", "a.log", "  a.his", "--as", "brel-2"},
       "match: given these names, brel-2 would find fewer than two words on its command line: "
       "it would print its usage text and end with status 7\n" +
           tryMatch},
      {"a blank in the log's name: spans cannot know the language file",
       {"spans", "a b.log"},
       "spans: given these names, brellin would take its history file's name as its language "
       "file, which spans cannot know: try match with the history\n"
       "Try 'brel-inspect spans --help' for more information."},
      {"not a date",
       {"match", "a.log", "a.his", "--today", "2026-02-29"},
       "match: --today: '2026-02-29' is not a date that exists, of the form YYYY-MM-DD\n" +
           tryMatch},
      {"--lines on a FIFO",
       {"spans", "fifo.log", "--lines"},
       "fifo.log: not a regular file: --lines reads the log a second time, for the lines"},
  };
  // open.log holds an opening line and no closing one, bad.his differs from a history in its
  // second byte, and short.his ends inside the two-byte signature, so each leads to an error of
  // its own.
  const std::map<std::string, std::string> files = {
      {"a.log", SessionLog()},
      {"open.log", SessionLines[0] + "\r\n"},
      {"a.his", SessionHistory()},
      {"b.his", SessionHistory()},
      {"big.his", big},
      {"bad.his", "\xF1\x01" + SessionHistory().substr(2)},
      {"short.his", "\xF1"},
      {"few.lng", LanguageFileBytes(467)},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = Scratch(files);
    // Refused before anything is read: nothing writes to it.
    ASSERT_EQ(mkfifo((dir + "/fifo.log").c_str(), 0666), 0);
    InspectRun run = RunInspect(dir, c.args);
    EXPECT_SAME_BYTES(run.err, "brel-inspect: " + c.err + "\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_SAME_BYTES(run.out, "");
    // Scratch adds ORVANE.LNG by itself, so it joins the list here. The FIFO stays out of it,
    // since reading it back would wait for a writer.
    std::map<std::string, std::string> expected = files;
    expected["ORVANE.LNG"] = TestLanguage();
    ExpectFilesUnchanged(dir, expected);
  }
}

TEST(InspectProgram, NeverWritesIntoItsInputsThroughItsOutputs) {
  // A standard output or standard error that is one of the files read, under
  // any name, is refused before anything is written. The report goes to
  // standard error, or to standard output where standard error is the file.
  constexpr int Append = O_WRONLY | O_CREAT | O_APPEND;
  // Neither set of flags has O_TRUNC, so opening the file leaves its content alone, and a change
  // seen afterwards comes from something written to it.
  constexpr int ReadWrite = O_RDWR | O_CREAT;
  struct Case {
    const char* id;
    std::vector<std::string> args;
    const char* out;  // the file standard output is opened on, with outFlags; else a pipe
    int outFlags;
    const char* err;  // the file standard error is opened on, with errFlags; else a file of its own
    int errFlags;
    std::string report;  // "standard output: ..." or "standard error: ...", or empty: none
  };
  const std::string never = ", which brel-inspect reads and never writes: nothing was written";
  // The report names the file as the command line does: with the output on link.his it still says
  // a.his. In the case of a bad command line the refusal takes the place of the message about the
  // extra operand. The last case has no stream left for a report, so the status alone tells.
  const std::vector<Case> cases = {
      {"match 1<> history",
       {"match", "a.log", "a.his", "--today", "2026-05-01"},
       "a.his",
       ReadWrite,
       nullptr,
       0,
       "standard output: it is the same file as a.his" + never},
      {"history >> history",
       {"history", "--format", "json", "a.his"},
       "a.his",
       Append,
       nullptr,
       0,
       "standard output: it is the same file as a.his" + never},
      {"timeline >> history",
       {"timeline", "--today", "2026-05-01", "a.log", "a.his"},
       "a.his",
       Append,
       nullptr,
       0,
       "standard output: it is the same file as a.his" + never},
      {"diff 1<> after",
       {"diff", "a.his", "b.his"},
       "b.his",
       ReadWrite,
       nullptr,
       0,
       "standard output: it is the same file as b.his" + never},
      {"spans >> log",
       {"spans", "--today", "2026-05-01", "a.log"},
       "a.log",
       Append,
       nullptr,
       0,
       "standard output: it is the same file as a.log" + never},
      {"the default language file",
       {"match", "a.log", "a.his", "--today", "2026-05-01"},
       "ORVANE.LNG",
       Append,
       nullptr,
       0,
       "standard output: it is the same file as ORVANE.LNG" + never},
      {"a hard link",
       {"history", "a.his"},
       "link.his",
       Append,
       nullptr,
       0,
       "standard output: it is the same file as a.his" + never},
      {"2>> history, a bad command line",
       {"history", "a.his", "x"},
       nullptr,
       0,
       "a.his",
       Append,
       "standard error: it is the same file as a.his" + never},
      {"both", {"history", "a.his"}, "a.his", Append, "a.his", Append, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // ORVANE.LNG is listed too, so the final check covers the default language file, which one
    // case has as its standard output.
    const std::map<std::string, std::string> files = {{"a.log", SessionLog()},
                                                      {"a.his", SessionHistory()},
                                                      {"b.his", SessionHistory() + "xy"},
                                                      {"ORVANE.LNG", TestLanguage()}};
    const std::string dir = Scratch(files);
    // This is a second name for the same file. Comparing paths would not find it, so the program
    // has to compare the files' identity.
    ASSERT_EQ(link((dir + "/a.his").c_str(), (dir + "/link.his").c_str()), 0);
    RunOptions options;
    options.directory = dir;
    if (c.out != nullptr) {
      options.stdoutPath = dir + "/" + c.out;
      options.stdoutFlags = c.outFlags;
    }
    if (c.err != nullptr) {
      options.stderrPath = dir + "/" + c.err;
      options.stderrFlags = c.errFlags;
    }
    const ProgramRun run = RunProgram(BrelInspect(), c.args, options);
    EXPECT_EQ(run.status, 2);
    const std::string report = c.report.empty() ? "" : "brel-inspect: " + c.report + "\n";
    // The report is looked for on the stream that is not the file. When standard error is
    // redirected that is standard output, and with both redirected nothing is expected there.
    EXPECT_SAME_BYTES(c.err != nullptr ? run.out : run.err, report);
    // This also shows that the report was not itself added to the file it is about.
    ExpectFilesUnchanged(dir, files);
  }
}

TEST(InspectProgram, MatchForeseesTheHistoriesARunRefuses) {
  // A run reads the language file and the log, then refuses the history at
  // its open with error 5: match says so, for both readers, and both programs
  // end so on the same files. A FIFO is not even opened: no writer ever
  // comes, so an open would wait until the time limit ends the program.
  struct Case {
    const char* id;
    const char* history;
    std::string why;
    bool unwritable = false;  // a.his may not be written by the user who runs
  };
  const std::string refused = ", and a run refuses it as the history (error 5)";
  // The first four are refused for what the file is and the last for its permissions. Each expects
  // the run's error number together with the reason in words.
  const std::vector<Case> cases = {
      {"FIFO", "fifo.his", "it is not a regular file" + refused},
      {"the log, same name", "a.log", "it is the same file as the log a.log" + refused},
      {"the log, hard link", "link.his", "it is the same file as the log a.log" + refused},
      {"the language file", "ORVANE.LNG",
       "it is the same file as the language file ORVANE.LNG" + refused},
      {"no write access", "a.his",
       "a run opens the history for writing, and this file may not be written (error 5)", true},
  };
  // Root may write a file whatever its mode, so mode 0444 would stop nothing; under root the
  // programs are therefore run without that privilege.
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::map<std::string, std::string> files = {
        {"a.log", SessionLog()}, {"a.his", SessionHistory()}, {"ORVANE.LNG", TestLanguage()}};
    const std::string dir = Scratch(files);
    ASSERT_EQ(mkfifo((dir + "/fifo.his").c_str(), 0666), 0);
    // A patch written through this second name would change the log itself.
    ASSERT_EQ(link((dir + "/a.log").c_str(), (dir + "/link.his").c_str()), 0);
    if (c.unwritable) {
      ASSERT_EQ(chmod((dir + "/a.his").c_str(), 0444), 0);
    }
    const RunOptions options = {
        .directory = dir, .fakeDate = RunDate, .unprivileged = root, .timeLimit = 10};
    for (const char* as : {"brellin", "brel-2"}) {
      SCOPED_TRACE(as);
      RunOptions inspect = options;
      // match is given its date by --today, so it needs no faked clock; the two programs below
      // keep theirs.
      inspect.fakeDate.clear();
      const ProgramRun run =
          RunProgram(BrelInspect(),
                     {"match", "a.log", c.history, "--today", "2026-05-01", "--as", as}, inspect);
      EXPECT_SAME_BYTES(run.err, "brel-inspect: " + std::string(c.history) +
                                     ": File access denied: " + c.why + "\n");
      EXPECT_EQ(run.status, 2);
      EXPECT_SAME_BYTES(run.out, "");
    }
    for (const Program& program : BothPrograms()) {
      SCOPED_TRACE(program.usageName);
      const ProgramRun run = RunProgram(program, {"a.log", c.history}, options);
      // A bad language file stops a run after one phase line and a log without records after two.
      // Three lines before the error therefore place the refusal at the history.
      EXPECT_SAME_BYTES(run.out,
                        BannerLines(program) + PhaseLines(3) + Line("Error 5: File access denied"));
      EXPECT_EQ(run.status, 5);
    }
    ExpectFilesUnchanged(dir, files);
  }
}

TEST(InspectProgram, MatchNotesALockARunWouldWaitFor) {
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
  const std::vector<std::string> args = {"match", "a.log", "a.his", "--today", "2026-05-01"};
  // Taken before there is any lock, as the table that a locked file must still give.
  const std::string table = RunInspect(dir, args).out;
  // Another open file holds a read lock on part of the file, which a run's
  // lock on the whole of it waits for.
  const int holder = open((dir + "/a.his").c_str(), O_RDONLY | O_CLOEXEC);
  // The zeros count: l_whence 0 measures from the start of the file, and a lock held by an open
  // file needs l_pid to be 0. Bytes 102 to 201 are record 1, so the lock covers a part of the file
  // and must be noticed all the same.
  struct flock part = {};
  part.l_type = F_RDLCK;
  part.l_start = 102;
  part.l_len = 100;
  // This lock belongs to the open file and not to the process, and O_CLOEXEC keeps the descriptor
  // out of the program started. To that program it is somebody else's lock.
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &part), 0);
  const InspectRun run = RunInspect(dir, args);
  close(holder);
  EXPECT_SAME_BYTES(run.err,
                    "brel-inspect: a.his: note: another process holds an fcntl() lock on it: a "
                    "run would wait until it lets go\n");
  EXPECT_EQ(run.status, 0);
  // The note goes to standard error and is no failure: the status stays 0 and the table is the one
  // from before.
  EXPECT_SAME_BYTES(run.out, table);
  EXPECT_NE(table.find("4 records in history"), std::string::npos);
  // Closing the descriptor released the lock, so the note must be gone.
  EXPECT_SAME_BYTES(RunInspect(dir, args).err, "");
  // A run waits for a flock() lock too, the kind flock(1) takes, whose
  // holder the host names; brel-inspect takes no lock to find it.
  const int flockHolder = open((dir + "/a.his").c_str(), O_RDONLY | O_CLOEXEC);
  // LOCK_NB makes a lock that cannot be had fail at once, where the test would otherwise hang.
  ASSERT_EQ(flock(flockHolder, LOCK_SH | LOCK_NB), 0);
  // The holder is this test process, so the note must carry its process number.
  EXPECT_SAME_BYTES(RunInspect(dir, args).err,
                    "brel-inspect: a.his: note: process " + std::to_string(getpid()) +
                        " holds a flock() lock on it: a run would wait until it lets go\n");
  close(flockHolder);
  // A lock held through a descriptor the run inherits is the run's own (flock
  // h brellin ..., exec 9<>h; flock 9): no run waits for it.
  for (const bool flockKind : {true, false}) {
    SCOPED_TRACE(flockKind ? "flock()" : "fcntl()");
    // Without O_CLOEXEC the descriptor passes to the program started, which then shares the open
    // file that holds the lock. It is opened for writing too, as an fcntl() write lock requires.
    const int inherited = open((dir + "/a.his").c_str(), O_RDWR);
    // A length of zero reaches to the end of the file, so this lock covers all of it.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    ASSERT_EQ(
        flockKind ? flock(inherited, LOCK_EX | LOCK_NB) : fcntl(inherited, F_OFD_SETLK, &whole), 0);
    EXPECT_SAME_BYTES(RunInspect(dir, args).err, "");
    close(inherited);
  }
}

TEST(InspectProgram, StandardOutputThatTakesNothing) {
  const std::string dir = Scratch({{"a.his", SessionHistory()}});
  // Writes to /dev/full fail for lack of space, so a write or flush whose result went unchecked
  // would end with status 0 and no message.
  const ProgramRun run = RunProgram(BrelInspect(), {"history", "a.his"},
                                    {.directory = dir, .stdoutPath = "/dev/full"});
  EXPECT_SAME_BYTES(run.err, "brel-inspect: standard output: No space left on device\n");
  EXPECT_EQ(run.status, 2);
}

TEST(InspectProgram, RangeErrorPast4GiB) {
  // An opening line, NULs up to 4 GiB, then a closing line whose offset no
  // history record can hold.
  const std::string dir = Scratch({{"a.his", SessionHistory()}});
  // The tail's CR LF stands at offset 4294967296 and ends the line of NULs, so the closing line
  // starts at 4294967298. The largest offset a 32-bit field holds is 4294967295.
  WriteSparseLog(dir + "/a.log", SessionLines[0] + "\r\n", uint64_t{1} << 32,
                 "\r\n" + SessionLines[2] + "\r\n");
  InspectRun run = RunInspect(dir, {"match", "a.log", "a.his", "--today", "2026-05-01"});
  // The message names the log and gives 201, the number a run ends with, while brel-inspect's own
  // status is 2 as in its other failures.
  EXPECT_SAME_BYTES(
      run.err,
      "brel-inspect: a.log: Range check error: an opening or closing line starts at 4 GiB or "
      "later, past what a history record holds (error 201)\n");
  EXPECT_EQ(run.status, 2);
  // The file takes little disk but is over 4 GiB long, so it is not left behind in the scratch
  // directory.
  std::filesystem::remove(dir + "/a.log");
}

}  // namespace
