// Whole-program tests of brel-inspect: each subcommand on small fixtures, its
// standard output byte for byte (text) or parsed back (JSON), its exit status,
// and every failure's message and status 2, with every file's bytes as they
// were.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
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

std::string SessionLog(const std::string& lineEnd = "\r\n") {
  std::string bytes;
  for (const std::string& line : SessionLines) bytes += line + lineEnd;
  return bytes;
}

// Four records: one that overlaps the first span, one between the spans, one
// that overlaps the second and already holds its offsets, one after both;
// then 7 trailing bytes.
std::string SessionHistory() {
  return HistoryBytes({{Seconds(3, 1, 9, 50), 1200, 0, 0},
                       {Seconds(3, 1, 11, 0), 600, 0, 0},
                       {Seconds(3, 2, 8, 30), 3600, 103, 129},
                       {Seconds(3, 3, 0, 0), 60, 0, 0}},
                      "tail!!!");
}

// A scratch directory with the test language as ORVANE.LNG and the given
// files.
std::string Scratch(const std::map<std::string, std::string>& files) {
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
  for (const auto& [name, bytes] : files) WriteBytes(dir + "/" + name, bytes);
  return dir;
}

TEST(InspectProgram, History) {
  const std::string history =
      HistoryBytes({{Seconds(3, 1, 9, 50), 1200, 0, 62},
                    {-1, 2, 7, 8},                    // from before 1970 into it
                    {2147483647, 1, 0xFFFFFFFF, 0}},  // its end wraps to 1901
                   "xy");
  const std::string dir = Scratch({{"a.his", history}});
  InspectRun run = RunInspect(dir, {"history", "a.his"});
  EXPECT_EQ(run.out,
            "index  start                duration  end                  open_offset  close_offset\n"
            "    0  2026-03-01 09:50:00      1200  2026-03-01 10:10:00            0            62\n"
            "    1  1969-12-31 23:59:59         2  1970-01-01 00:00:01            7             8\n"
            "    2  2038-01-19 03:14:07         1  1901-12-13 20:45:52   4294967295             0\n"
            "\n"
            "3 records, 2 trailing bytes\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");

  run = RunInspect(dir, {"history", "--format", "json", "a.his"});
  EXPECT_EQ(run.status, 0);
  const Json json = Json::parse(run.out);
  EXPECT_EQ(json["trailing_bytes"], 2);
  ASSERT_EQ(json["records"].size(), 3u);
  EXPECT_EQ(json["records"][1], Json::parse(R"({"index": 1, "start": -1, "duration": 2,
                                                "open_offset": 7, "close_offset": 8})"));
  EXPECT_EQ(json["records"][2]["start"], 2147483647);
  EXPECT_EQ(json["records"][2]["open_offset"], 4294967295u);

  run = RunInspect(dir, {"history", "a.his", "--format=tsv"});
  EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1),
            "index\tstart\tduration\tend\topen_offset\tclose_offset\n"
            "0\t2026-03-01 09:50:00\t1200\t2026-03-01 10:10:00\t0\t62\n");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
  ExpectFilesUnchanged(dir, {{"a.his", history}});
}

TEST(InspectProgram, Spans) {
  const std::string dir = Scratch({{"a.log", SessionLog()}});
  InspectRun run = RunInspect(dir, {"spans", "--today", "2026-05-01", "a.log", "--lines"});
  EXPECT_EQ(run.out,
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

  run = RunInspect(dir, {"spans", "a.log", "ORVANE.LNG", "--today=2026-05-01", "--format=json"});
  EXPECT_EQ(Json::parse(run.out), Json::parse(R"({"records": [
      {"index": 0, "open_offset": 0, "close_offset": 62, "start": 1772359200, "duration": 1800},
      {"index": 1, "open_offset": 103, "close_offset": 129, "start": 1772438400, "duration": 3600}
    ]})"));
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
    Json records;
  };
  const std::string highByte = "01-03 10:30:00 Session end \xE9, duration 30";
  const std::vector<Case> cases = {
      {"LF only, brellin", SessionLog("\n"), "brellin",
       Json::parse(R"([{"open_offset": 0, "close_offset": 60}, {"open_offset": 100,
                        "close_offset": 125}])")},
      {"LF only, brel-2", SessionLog("\n"), "brel-2",
       Json::parse(R"([{"open_offset": 0, "close_offset": 0}])")},
      {"closing line first", highByte + "\r\n", "brel-2",
       Json::parse(R"([{"open_offset": 0, "close_offset": 0}])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = Scratch({{"a.log", c.log}});
    InspectRun run = RunInspect(dir, {"spans", "a.log", "--as", c.as, "--today", "2026-05-01",
                                      "--format", "json", "--lines"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json records = Json::parse(run.out)["records"];
    ASSERT_EQ(records.size(), c.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i]["open_offset"], c.records[i]["open_offset"]);
      EXPECT_EQ(records[i]["close_offset"], c.records[i]["close_offset"]);
    }
    if (c.log == highByte + "\r\n") {
      EXPECT_EQ(records[0]["close_line"], "01-03 10:30:00 Session end \xC3\xA9, duration 30");
      EXPECT_EQ(records[0]["open_line"], records[0]["close_line"]);
    }
  }
}

TEST(InspectProgram, Match) {
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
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
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }

  InspectRun run =
      RunInspect(dir, {"match", "a.log", "a.his", "--today", "2026-05-01", "--format", "json"});
  const Json json = Json::parse(run.out);
  EXPECT_EQ(json["counts"], Json::parse(R"({"log": 2, "history": 4, "matched": 2})"));
  EXPECT_EQ(json["records"][0], Json::parse(R"({"index": 0, "start": 1772358600, "duration": 1200,
      "open_offset": 0, "close_offset": 62, "takes": [0], "changes": true})"));
  EXPECT_EQ(json["records"][1]["takes"], Json::array());
  EXPECT_EQ(json["records"][2]["takes"], Json::parse("[1]"));
  EXPECT_EQ(json["records"][2]["changes"], false);
  ExpectFilesUnchanged(dir, {{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
}

TEST(InspectProgram, MatchSaysWhyNothingMatched) {
  struct Case {
    const char* id;
    std::string history;
    const char* today;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a year apart", SessionHistory(), "2027-05-01",
       "No log span meets a history record: the log's spans run from 2027-03-01 10:00:00 to "
       "2027-03-02 09:00:00, the history's records from 2026-03-01 09:50:00 to 2026-03-03 "
       "00:01:00. They lie about a year apart: log lines carry no year, and it is inferred from "
       "the date 2027-05-01; on 2026-05-01 (--today 2026-05-01) the spans would fall a year "
       "earlier, among the history's records.\n"},
      {"two years apart, a leap day", SessionHistory(), "2024-02-29",
       "No log span meets a history record: the log's spans run from 2023-03-01 10:00:00 to "
       "2023-03-02 09:00:00, the history's records from 2026-03-01 09:50:00 to 2026-03-03 "
       "00:01:00. They lie about 3 years apart: log lines carry no year, and it is inferred from "
       "the date 2024-02-29; on 2027-02-28 (--today 2027-02-28) the spans would fall 3 years "
       "later, among the history's records.\n"},
      {"no records", HistoryBytes({}, ""), "2026-05-01",
       "The history file holds no records, so nothing can match.\n"},
      {"out of time order",
       HistoryBytes({{Seconds(3, 3, 0, 0), 60, 0, 0}, {Seconds(3, 1, 9, 50), 1200, 0, 0}}, ""),
       "2026-05-01",
       "No log span meets a history record: the log's spans run from 2026-03-01 10:00:00 to "
       "2026-03-02 09:00:00, the history's records from 2026-03-01 09:50:00 to 2026-03-03 "
       "00:01:00. The history is out of time order (record 1 starts before record 0), and a "
       "record is offered only the spans that no record before it passed over.\n"},
      {"in the gaps", HistoryBytes({{Seconds(3, 1, 11, 0), 600, 0, 0}}, ""), "2026-05-01",
       "No log span meets a history record: the log's spans run from 2026-03-01 10:00:00 to "
       "2026-03-02 09:00:00, the history's records from 2026-03-01 11:00:00 to 2026-03-01 "
       "11:10:00. The ranges overlap, but no span reaches into the time span of a record.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", c.history}});
    InspectRun run = RunInspect(dir, {"match", "a.log", "a.his", "--today", c.today});
    EXPECT_EQ(run.status, 0);
    ASSERT_NE(run.out.find("\n0 records matched\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.rfind("\n\n") + 2), c.why);
  }
}

TEST(InspectProgram, Diff) {
  const std::string before = SessionHistory();
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", before}, {"b.his", before}});
  InspectRun run = RunInspect(dir, {"diff", "a.his", "b.his"});
  EXPECT_EQ(run.out, "The files are the same.\n");
  EXPECT_EQ(run.status, 0);

  // After a real run: exactly the record whose bytes changed.
  ProgramRun patch =
      RunProgram(Brellin(), {"a.log", "b.his"}, {.directory = dir, .fakeDate = RunDate});
  ASSERT_EQ(patch.status, 0);
  const std::string after = ReadBytes(dir + "/b.his");
  run = RunInspect(dir, {"diff", "a.his", "b.his"});
  EXPECT_EQ(run.out,
            "index  old_open_offset  old_close_offset  new_open_offset  new_close_offset  "
            "other_bytes\n"
            "    0                0                 0                0                62  no\n"
            "\n"
            "1 records differ.\n"
            "Nothing changed outside bytes 28-35 of a record, in the length or in the "
            "signature.\n");
  EXPECT_EQ(run.status, 1);

  // Changes a run never makes: a byte outside the offsets, the signature, the
  // length.
  std::string changed = after;
  changed[0] = '\xF2';
  changed[2 + 100 * 3 + 50] ^= 1;
  changed.pop_back();
  WriteBytes(dir + "/c.his", changed);
  run = RunInspect(dir, {"diff", "--format", "json", "a.his", "c.his"});
  EXPECT_EQ(run.status, 1);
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
  tail.back() = '?';
  WriteBytes(dir + "/d.his", tail);
  run = RunInspect(dir, {"diff", "a.his", "d.his", "--format", "tsv"});
  EXPECT_EQ(run.out,
            "index\told_open_offset\told_close_offset\tnew_open_offset\tnew_close_offset\t"
            "other_bytes\n");
  EXPECT_EQ(run.status, 1);
  run = RunInspect(dir, {"diff", "a.his", "d.his"});
  EXPECT_NE(run.out.find("Changed beyond what a run changes: the trailing bytes.\n"),
            std::string::npos);
  ExpectFilesUnchanged(dir, {{"a.log", SessionLog()}, {"a.his", before}, {"b.his", after}});
}

TEST(InspectProgram, HelpAndVersion) {
  const std::string dir = Scratch({});
  InspectRun run = RunInspect(dir, {"--version"});
  EXPECT_EQ(run.out, "brel-inspect 1.0\n");
  EXPECT_EQ(run.status, 0);
  for (const char* command : {"history", "spans", "match", "diff"}) {
    run = RunInspect(dir, {command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(std::string("Usage: brel-inspect ") + command), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  run = RunInspect(dir, {"--help"});
  EXPECT_NE(run.out.find("Subcommands:"), std::string::npos);
}

struct FailureCase {
  const char* id;
  std::vector<std::string> args;
  std::string err;
};

TEST(InspectProgram, FailuresSayWhatIsWrongAndChangeNothing) {
  const std::string tryMatch = "Try 'brel-inspect match --help' for more information.";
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
       "command line: 'patch' is not a subcommand: history, spans, match or diff\n"
       "Try 'brel-inspect --help' for more information."},
      {"missing operand", {"match", "a.log"}, "match: HISTORY is required\n" + tryMatch},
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
       "match: The following argument was not expected: --lines\n" + tryMatch},
      {"not a date",
       {"match", "a.log", "a.his", "--today", "2026-02-29"},
       "--today: '2026-02-29' is not a date of the form YYYY-MM-DD\n"
       "Try 'brel-inspect --help' for more information."},
      {"--lines on a FIFO",
       {"spans", "fifo.log", "--lines"},
       "fifo.log: not a regular file: --lines reads the log a second time, for the lines"},
  };
  const std::map<std::string, std::string> files = {
      {"a.log", SessionLog()},     {"open.log", SessionLines[0] + "\r\n"},
      {"a.his", SessionHistory()}, {"bad.his", "\xF1\x01" + SessionHistory().substr(2)},
      {"short.his", "\xF1"},       {"few.lng", LanguageFileBytes(467)},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = Scratch(files);
    // Refused before anything is read: nothing writes to it.
    ASSERT_EQ(mkfifo((dir + "/fifo.log").c_str(), 0666), 0);
    InspectRun run = RunInspect(dir, c.args);
    EXPECT_EQ(run.err, "brel-inspect: " + c.err + "\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    std::map<std::string, std::string> expected = files;
    expected["ORVANE.LNG"] = TestLanguage();
    ExpectFilesUnchanged(dir, expected);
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
  const std::vector<Case> cases = {
      {"FIFO", "fifo.his", "it is not a regular file" + refused},
      {"the log, same name", "a.log", "it is the same file as the log a.log" + refused},
      {"the log, hard link", "link.his", "it is the same file as the log a.log" + refused},
      {"the language file", "ORVANE.LNG",
       "it is the same file as the language file ORVANE.LNG" + refused},
      {"no write access", "a.his",
       "a run opens the history for writing, and this file may not be written (error 5)", true},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::map<std::string, std::string> files = {
        {"a.log", SessionLog()}, {"a.his", SessionHistory()}, {"ORVANE.LNG", TestLanguage()}};
    const std::string dir = Scratch(files);
    ASSERT_EQ(mkfifo((dir + "/fifo.his").c_str(), 0666), 0);
    ASSERT_EQ(link((dir + "/a.log").c_str(), (dir + "/link.his").c_str()), 0);
    if (c.unwritable) {
      ASSERT_EQ(chmod((dir + "/a.his").c_str(), 0444), 0);
    }
    const RunOptions options = {
        .directory = dir, .fakeDate = RunDate, .unprivileged = root, .timeLimit = 10};
    for (const char* as : {"brellin", "brel-2"}) {
      SCOPED_TRACE(as);
      RunOptions inspect = options;
      inspect.fakeDate.clear();
      const ProgramRun run =
          RunProgram(BrelInspect(),
                     {"match", "a.log", c.history, "--today", "2026-05-01", "--as", as}, inspect);
      EXPECT_EQ(run.err, "brel-inspect: " + std::string(c.history) +
                             ": File access denied: " + c.why + "\n");
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
    }
    for (const Program& program : BothPrograms()) {
      SCOPED_TRACE(program.usageName);
      const ProgramRun run = RunProgram(program, {"a.log", c.history}, options);
      EXPECT_EQ(run.out,
                BannerLines(program) + PhaseLines(3) + Line("Error 5: File access denied"));
      EXPECT_EQ(run.status, 5);
    }
    ExpectFilesUnchanged(dir, files);
  }
}

TEST(InspectProgram, MatchNotesALockARunWouldWaitFor) {
  const std::string dir = Scratch({{"a.log", SessionLog()}, {"a.his", SessionHistory()}});
  const std::vector<std::string> args = {"match", "a.log", "a.his", "--today", "2026-05-01"};
  const std::string table = RunInspect(dir, args).out;
  // Another open file holds a read lock on part of the file, which a run's
  // lock on the whole of it waits for.
  const int holder = open((dir + "/a.his").c_str(), O_RDONLY | O_CLOEXEC);
  struct flock part = {};
  part.l_type = F_RDLCK;
  part.l_start = 102;
  part.l_len = 100;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &part), 0);
  const InspectRun run = RunInspect(dir, args);
  close(holder);
  EXPECT_EQ(run.err,
            "brel-inspect: a.his: note: another process holds a lock on it: a run would wait "
            "until it lets go\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, table);
  EXPECT_NE(table.find("4 records in history"), std::string::npos);
  EXPECT_EQ(RunInspect(dir, args).err, "");
  // A run waits for a flock() lock too, the kind flock(1) takes.
  const int flockHolder = open((dir + "/a.his").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(flockHolder, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(RunInspect(dir, args).err, run.err);
  close(flockHolder);
}

TEST(InspectProgram, StandardOutputThatTakesNothing) {
  const std::string dir = Scratch({{"a.his", SessionHistory()}});
  const ProgramRun run = RunProgram(BrelInspect(), {"history", "a.his"},
                                    {.directory = dir, .stdoutPath = "/dev/full"});
  EXPECT_EQ(run.err, "brel-inspect: standard output: No space left on device\n");
  EXPECT_EQ(run.status, 2);
}

TEST(InspectProgram, RangeErrorPast4GiB) {
  // An opening line, NULs up to 4 GiB, then a closing line whose offset no
  // history record can hold.
  const std::string dir = Scratch({{"a.his", SessionHistory()}});
  WriteSparseLog(dir + "/a.log", SessionLines[0] + "\r\n", uint64_t{1} << 32,
                 "\r\n" + SessionLines[2] + "\r\n");
  InspectRun run = RunInspect(dir, {"match", "a.log", "a.his", "--today", "2026-05-01"});
  EXPECT_EQ(run.err,
            "brel-inspect: a.log: Range check error: an opening or closing line starts at 4 GiB or "
            "later, past what a history record holds (error 201)\n");
  EXPECT_EQ(run.status, 2);
  std::filesystem::remove(dir + "/a.log");
}

}  // namespace
