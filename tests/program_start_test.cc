// Whole-program tests of the start of a run: banner, usage, command-line
// words, the language phase and the ways a run can fail before the log.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/program_harness.h"

namespace {

const std::string LanguagePhaseLine = Line("\xFB Reading language file");

TEST(ProgramStart, TooFewWordsPrintBannerAndUsage) {
  const std::vector<std::vector<std::string>> cases = {{}, {"only.log"}, {""}};
  for (const Program& program : BothPrograms()) {
    for (const auto& args : cases) {
      SCOPED_TRACE(program.usageName + " with " + std::to_string(args.size()) + " word(s)");
      ProgramRun run = RunProgram(program, args);
      EXPECT_SAME_BYTES(run.out, BannerLines(program) + UsageLines(program));
      EXPECT_EQ(run.status, 7);
      EXPECT_SAME_BYTES(run.err, "");
    }
  }
}

TEST(ProgramStart, OutputToAFileHoldsExactlyTheBytes) {
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    std::string dir = MakeScratchDirectory();
    ProgramRun run = RunProgram(program, {"x"}, {.stdoutPath = dir + "/out"});
    EXPECT_SAME_BYTES(ReadBytes(dir + "/out"), BannerLines(program) + UsageLines(program));
    EXPECT_EQ(run.status, 7);
  }
}

TEST(ProgramStart, TwoBlanksEndTheWordListOnlyInBrel2) {
  // The command text is the arguments joined by single blanks, so an empty
  // argument, like two blanks inside one, puts two blanks in a row.
  const std::vector<std::vector<std::string>> cases = {{"a.log", "", "a.his"}, {"a.log  a.his"}};
  for (const auto& args : cases) {
    std::string dir = MakeScratchDirectory();
    ProgramRun brel2 = RunProgram(Brel2(), args, {.directory = dir});
    EXPECT_SAME_BYTES(brel2.out, BannerLines(Brel2()) + UsageLines(Brel2()));
    EXPECT_EQ(brel2.status, 7);
    ProgramRun brellin = RunProgram(Brellin(), args, {.directory = dir});
    EXPECT_SAME_BYTES(brellin.out, BannerLines(Brellin()) + LanguagePhaseLine +
                                       Line("Error 2: File not found - ORVANE.LNG"));
    EXPECT_EQ(brellin.status, 2);
  }
}

struct LanguageFailure {
  const char* id;
  std::string languageArgument;  // empty: the default name
  std::string brellinLine;       // the error line, CR LF included where there is one
  std::string brel2Line;
  int brellinStatus;
  int brel2Status;
};

TEST(ProgramStart, LanguageFileFailuresEndAfterThePhaseLine) {
  std::string longName(300, 'n');
  const std::vector<LanguageFailure> cases = {
      {"missing default", "", Line("Error 2: File not found - ORVANE.LNG"),
       Line("Error 2: File not found - ORVANE.LNG"), 2, 2},
      {"missing named", "none.lng", Line("Error 2: File not found - none.lng"),
       Line("Error 2: File not found - none.lng"), 2, 2},
      {"missing directory", "nodir/x.lng",
       Line("Error 3: Path not found (unable to open file nodir/x.lng)"),
       Line("Error 3: Path not found (unable to open file nodir/x.lng)"), 3, 3},
      {"directory", "adir", Line("Error 5: File access denied"),
       Line("Error 5: File access denied"), 5, 5},
      {"467 strings", "short.lng", Line("Error 8: Bad language file"),
       Line("Error 8: Bad language file"), 8, 8},
      {"empty file", "empty.lng", Line("Error 8: Bad language file"),
       Line("Error 8: Bad language file"), 8, 8},
      // A name too long for the host: no row in brel-2's numbering, so no
      // message and no line end.
      {"name too long", longName,
       Line("Error 3: Path not found (unable to open file " + longName + ")"), "Error -32562: ", 3,
       0xCE},
  };
  for (const LanguageFailure& c : cases) {
    std::string dir = MakeScratchDirectory();
    mkdir((dir + "/adir").c_str(), 0755);
    WriteBytes(dir + "/short.lng", LanguageFileBytes(467));
    WriteBytes(dir + "/empty.lng", "");
    WriteBytes(dir + "/a.log", "");
    WriteBytes(dir + "/a.his", "\xF1");
    std::vector<std::string> args = {"a.log", "a.his"};
    if (!c.languageArgument.empty()) args.push_back(c.languageArgument);
    for (const Program& program : BothPrograms()) {
      SCOPED_TRACE(std::string(c.id) + " in " + program.usageName);
      bool isBrellin = &program == &BothPrograms()[0];
      ProgramRun run = RunProgram(program, args, {.directory = dir});
      EXPECT_SAME_BYTES(run.out, BannerLines(program) + LanguagePhaseLine +
                                     (isBrellin ? c.brellinLine : c.brel2Line));
      EXPECT_EQ(run.status, isBrellin ? c.brellinStatus : c.brel2Status);
      EXPECT_SAME_BYTES(run.err, "");
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), "\xF1");
    }
  }
}

TEST(ProgramStart, UnwritableStandardOutputEndsWithTheLastResortLine) {
  // /dev/full takes nothing: the collected output, the error line with it,
  // cannot be written, so the process says so on standard error.
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    ProgramRun run = RunProgram(program, {}, {.stdoutPath = "/dev/full"});
    EXPECT_SAME_BYTES(run.err, "Runtime error 101\r\n");
    EXPECT_EQ(run.status, 101);
  }
}

TEST(ProgramStart, ClosedOutputPipeIsAWriteError) {
  // brellin maps a broken pipe to 101; brel-2 to 109, which it reports with
  // the top bit set.
  ProgramRun brellin = RunProgram(Brellin(), {}, {.closedStdout = true});
  EXPECT_SAME_BYTES(brellin.err, "Runtime error 101\r\n");
  EXPECT_EQ(brellin.status, 101);
  ProgramRun brel2 = RunProgram(Brel2(), {}, {.closedStdout = true});
  EXPECT_SAME_BYTES(brel2.err, "Runtime error -32659\r\n");
  EXPECT_EQ(brel2.status, 109);
}

}  // namespace
