// Whole-program tests of complete runs and of failures in the log and history
// phases: output byte for byte, exit status, and the history file afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/program_harness.h"

namespace {

// A history record with the given span; every other byte is a pattern that
// must survive the run.
std::string HistoryRecord(int32_t start, int32_t duration, int seed) {
  std::string record(100, '\0');
  // With seed 1, byte 0 is 31 and byte 28 is 227. The offset fields thus start out with pattern
  // bytes, which show whether a record was patched.
  for (int i = 0; i < 100; ++i) record[i] = static_cast<char>((seed * 31 + i * 7) & 0xFF);
  // The start and the duration are little-endian words at 8 and 12, written over the pattern.
  PutWord(record, 8, static_cast<uint32_t>(start));
  PutWord(record, 12, static_cast<uint32_t>(duration));
  return record;
}

// Checks what holds after every run: the history file keeps its length, its
// signature and every byte outside 28-35 of each whole record; `patched`
// lists the bytes expected afterwards.
void ExpectHistory(const std::string& before, const std::string& after,
                   const std::string& expected) {
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    bool writable = i >= 2 && (i - 2) / 100 < (after.size() - 2) / 100 && (i - 2) % 100 >= 28 &&
                    (i - 2) % 100 < 36;
    if (!writable) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i << " changed";
    }
  }
  EXPECT_SAME_BYTES(after, expected);
}

// Keeps the bytes as they were written, so that a check after the run can compare the files with
// them.
struct Fixture {
  std::string dir;
  std::string language;
  std::string log;
  std::string history;
};

Fixture MakeFixture(const std::string& log, const std::string& history) {
  // Each fixture gets its own scratch directory, so no run sees a history file that an earlier one
  // patched.
  Fixture f{MakeScratchDirectory(), TestLanguage(), log, history};
  // No test here passes a language argument, so the program has to find this file as its default,
  // which the usage line spells in lower case.
  WriteBytes(f.dir + "/ORVANE.LNG", f.language);
  WriteBytes(f.dir + "/a.log", f.log);
  WriteBytes(f.dir + "/a.his", f.history);
  return f;
}

// Runs a program on the fixture and checks that the language file and the log
// were not written.
ProgramRun RunOnFixture(const Program& program, const Fixture& f,
                        std::vector<std::string> args = {"a.log", "a.his"}) {
  ProgramRun run = RunProgram(program, args, {.directory = f.dir, .fakeDate = RunDate});
  EXPECT_SAME_BYTES(ReadBytes(f.dir + "/ORVANE.LNG"), f.language);
  EXPECT_SAME_BYTES(ReadBytes(f.dir + "/a.log"), f.log);
  return run;
}

// The sample session log: two spans, the second opened by the other marker.
const std::vector<std::string> SessionLines = {
    "01-03 10:00:00 Session opened by Ada",    "01-03 10:05:00 working",
    "01-03 10:30:00 Session end, duration 30", "02-03 08:00:00 Line up 3",
    "02-03 09:00:00 Session end, duration 60",
};

std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  // The last line gets its ending too, so joined pieces can follow one another directly.
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

TEST(ProgramRun, CompleteRunPatchesOverlappingRecords) {
  std::string log = JoinLines(SessionLines, "\r\n");
  auto offset = [&log](int line) { return static_cast<uint32_t>(log.find(SessionLines[line])); };
  uint32_t open1 = offset(0), close1 = offset(2), open2 = offset(3), close2 = offset(4);
  std::string history = std::string("\xF1\x00", 2) +
                        HistoryRecord(Seconds(3, 1, 9, 50), 20 * 60, 1) +  // overlaps span 1
                        HistoryRecord(Seconds(3, 1, 11, 0), 600, 2) +      // between the spans
                        HistoryRecord(Seconds(3, 2, 8, 30), 3600, 3) +     // overlaps span 2
                        HistoryRecord(Seconds(3, 3, 0, 0), 60, 4) +        // after every span
                        "tail!!!";
  std::string expected = history;
  PutWord(expected, 2 + 28, open1);
  PutWord(expected, 2 + 32, close1);
  PutWord(expected, 202 + 28, open2);
  PutWord(expected, 202 + 32, close2);
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    Fixture f = MakeFixture(log, history);
    ProgramRun run = RunOnFixture(program, f);
    EXPECT_SAME_BYTES(run.out, BannerLines(program) + PhaseLines(3) + SummaryLines(2, 4, 2));
    EXPECT_EQ(run.status, 0);
    EXPECT_SAME_BYTES(run.err, "");
    ExpectHistory(history, ReadBytes(f.dir + "/a.his"), expected);
  }
}

TEST(ProgramRun, ReadersSplitLinesTheirOwnWay) {
  // LF alone ends a line only for brellin; brel-2 sees one long line, which
  // opens and closes at once. A 0x1A ends the log only for brel-2.
  std::string history =
      std::string("\xF1\x00", 2) + HistoryRecord(Seconds(3, 1, 9, 0), 86400 * 3, 1);
  struct Case {
    const char* id;
    std::string log;
    int brellinRecords;
    int brel2Records;
  };
  const std::vector<Case> cases = {
      {"LF only", JoinLines(SessionLines, "\n"), 2, 1},
      {"0x1A after the first span",
       JoinLines({SessionLines.begin(), SessionLines.begin() + 3}, "\r\n") + "\x1A" +
           JoinLines({SessionLines.begin() + 3, SessionLines.end()}, "\r\n"),
       2, 1},
  };
  for (const Case& c : cases) {
    for (const Program& program : BothPrograms()) {
      SCOPED_TRACE(std::string(c.id) + " in " + program.usageName);
      bool isBrellin = &program == &BothPrograms()[0];
      int records = isBrellin ? c.brellinRecords : c.brel2Records;
      Fixture f = MakeFixture(c.log, history);
      ProgramRun run = RunOnFixture(program, f);
      EXPECT_SAME_BYTES(run.out,
                        BannerLines(program) + PhaseLines(3) + SummaryLines(records, 1, records));
      EXPECT_EQ(run.status, 0);
    }
  }
}

struct FailureCase {
  const char* id;
  std::string log;
  std::string history;
  std::vector<std::string> args;
  // A phase's line comes out before its file is opened, so a failure in the log phase shows 2
  // lines and one in the history phase 3.
  int phases;             // phase lines before the error line
  std::string errorLine;  // CR LF included
  int status;
};

TEST(ProgramRun, FailuresLeaveTheHistoryFileAsItWas) {
  std::string log = JoinLines(SessionLines, "\r\n");
  std::string history = std::string("\xF1\x00", 2) + HistoryRecord(Seconds(3, 1, 9, 50), 1200, 1);
  const std::vector<FailureCase> cases = {
      {"missing log",
       log,
       history,
       {"none.log", "a.his"},
       2,
       Line("Error 2: File not found - none.log"),
       2},
      {"log in a missing directory",
       log,
       history,
       {"no/a.log", "a.his"},
       2,
       Line("Error 3: Path not found (unable to open file no/a.log)"),
       3},
      {"no closing line",
       JoinLines({SessionLines[0], SessionLines[1]}, "\r\n"),
       history,
       {"a.log", "a.his"},
       2,
       Line("Error 9: No records found"),
       9},
      {"empty log", "", history, {"a.log", "a.his"}, 2, Line("Error 9: No records found"), 9},
      {"missing history",
       log,
       history,
       {"a.log", "none.his"},
       3,
       Line("Error 2: File not found - none.his"),
       2},
      {"history in a missing directory",
       log,
       history,
       {"a.log", "no/a.his"},
       3,
       Line("Error 3: Path not found (unable to open file no/a.his)"),
       3},
      {"history is a directory",
       log,
       history,
       {"a.log", "."},
       3,
       Line("Error 5: File access denied"),
       5},
      {"wrong signature",
       log,
       "\xF1\x01" + history.substr(2),
       {"a.log", "a.his"},
       3,
       Line("Error 10: Bad history file"),
       10},
      {"empty history", log, "", {"a.log", "a.his"}, 3, Line("Error 100: Disk read error"), 100},
      {"one-byte history",
       log,
       "\xF1",
       {"a.log", "a.his"},
       3,
       Line("Error 100: Disk read error"),
       100},
  };
  for (const FailureCase& c : cases) {
    for (const Program& program : BothPrograms()) {
      SCOPED_TRACE(std::string(c.id) + " in " + program.usageName);
      Fixture f = MakeFixture(c.log, c.history);
      ProgramRun run = RunOnFixture(program, f, c.args);
      EXPECT_SAME_BYTES(run.out, BannerLines(program) + PhaseLines(c.phases) + c.errorLine);
      EXPECT_EQ(run.status, c.status);
      EXPECT_SAME_BYTES(ReadBytes(f.dir + "/a.his"), c.history);
    }
  }
}

TEST(ProgramRun, NamesWhoseFullPathPassesWindowsMaxPathOpen) {
  // The three files in a folder whose full path is over 300 bytes, past the
  // 260 of Windows' MAX_PATH, each part of it under 255: named through a
  // ".." and by their whole paths.
  const SpanFixture f = MakeSpanFixture(100, 7);
  const int inLog = (100 + 6) / 7;
  std::string deep;
  for (char part = 'a'; part < 'e'; ++part) deep += std::string(70, part) + "/";
  const std::string last = std::string(70, 'd') + "/";
  for (const Program& program : BothPrograms()) {
    for (bool whole : {false, true}) {
      SCOPED_TRACE(program.usageName + (whole ? ", whole paths" : ", through .."));
      const std::string dir = MakeScratchDirectory();
      std::filesystem::create_directories(dir + "/" + deep);
      WriteBytes(dir + "/" + deep + "ORVANE.LNG", TestLanguage());
      WriteBytes(dir + "/" + deep + "a.log", f.log);
      WriteBytes(dir + "/" + deep + "a.his", f.history);
      const std::string folder = whole ? dir + "/" + deep : deep + "../" + last;
      const ProgramRun run =
          RunProgram(program, {folder + "a.log", folder + "a.his", folder + "ORVANE.LNG"},
                     {.directory = dir, .fakeDate = RunDate});
      EXPECT_SAME_BYTES(run.out,
                        BannerLines(program) + PhaseLines(3) + SummaryLines(inLog, 100, inLog));
      EXPECT_EQ(run.status, 0);
      EXPECT_SAME_BYTES(ReadBytes(dir + "/" + deep + "a.his"), f.patched);
    }
  }
}

TEST(ProgramRun, ReadOnlyHistoryIsRefusedAtTheOpen) {
  std::string log = JoinLines(SessionLines, "\r\n");
  std::string history = std::string("\xF1\x00", 2) + HistoryRecord(Seconds(3, 1, 9, 50), 1200, 1);
  bool root = geteuid() == 0;
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    Fixture f = MakeFixture(log, history);
    chmod((f.dir + "/a.his").c_str(), 0444);
    ProgramRun run = RunProgram(program, {"a.log", "a.his"},
                                {.directory = f.dir, .fakeDate = RunDate, .unprivileged = root});
    EXPECT_SAME_BYTES(run.out,
                      BannerLines(program) + PhaseLines(3) + Line("Error 5: File access denied"));
    EXPECT_EQ(run.status, 5);
    EXPECT_SAME_BYTES(ReadBytes(f.dir + "/a.his"), history);
  }
}

}  // namespace
