// Whole-program tests of the split log pass: each program on logs large
// enough to be split over the processors, against the same run on one
// processor, which takes the one-core pass, with every index builder the
// machine has. Standard output, exit status and the history file's bytes
// must be the same.
#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/log_scan_testing.h"
#include "tests/program_harness.h"

namespace {

// A history of 200 records whose spans cover the log's days in January of
// 2026, the year its lines take on RunDate.
std::string JanuaryHistory() {
  std::string history("\xF1\x00", 2);
  for (int i = 0; i < 200; ++i) {
    std::string record(100, static_cast<char>(i));
    PutWord(record, 8, static_cast<uint32_t>(Seconds(1, 10, 0, 0) + 1200 * i));
    PutWord(record, 12, 2 * 86400);
    history += record;
  }
  return history;
}

// Runs `program` on the log and the language file in `dir`, split and on one
// processor, with every index builder the machine has: the same output,
// status and history bytes each time, and some record matched.
void ExpectEverySplitRunTheSame(const Program& program, const std::string& dir,
                                const std::string& history) {
  std::string firstOut;
  std::string firstHistory;
  for (const std::string& builder : MachineIndexBuilders()) {
    SCOPED_TRACE(builder);
    WriteBytes(dir + "/split.his", history);
    WriteBytes(dir + "/one.his", history);
    const ProgramRun split =
        RunProgram(program, {"a.log", "split.his"},
                   {.directory = dir, .fakeDate = RunDate, .indexBuilder = builder});
    const ProgramRun one = RunProgram(
        program, {"a.log", "one.his"},
        {.directory = dir, .fakeDate = RunDate, .oneProcessor = true, .indexBuilder = builder});
    EXPECT_SAME_BYTES(split.out, one.out);
    EXPECT_EQ(split.status, one.status);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/split.his"), ReadBytes(dir + "/one.his"));
    EXPECT_TRUE(ReadBytes(dir + "/one.his") != history) << "no record matched";
    if (firstOut.empty()) {
      firstOut = one.out;
      firstHistory = ReadBytes(dir + "/one.his");
    }
    EXPECT_SAME_BYTES(one.out, firstOut) << "against builder " << MachineIndexBuilders().front();
    EXPECT_SAME_BYTES(ReadBytes(dir + "/one.his"), firstHistory)
        << "against builder " << MachineIndexBuilders().front();
  }
}

TEST(SplitLogPass, EqualsTheRunOnOneProcessor) {
  if (UsableProcessors().size() < 2) GTEST_SKIP() << "one processor: no run is split";
  const std::string language = LanguageFileBytes(
      480, {{2, "Session opened%"}, {17, "Call started"}, {467, "closed"}, {468, "after"}});
  const std::string history = JanuaryHistory();
  for (const Program& program : BothPrograms()) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(program.usageName + " seed " + std::to_string(seed));
      const std::string dir = MakeScratchDirectory();
      WriteBytes(dir + "/ORVANE.LNG", language);
      WriteBytes(dir + "/a.log", SeamLog(seed, 100, seed != 1));
      ExpectEverySplitRunTheSame(program, dir, history);
    }
  }
}

// The same on logs made to defeat the keying of the closing chances, with a
// short common fragment A and then a short common fragment B.
TEST(SplitLogPass, EqualsTheRunOnOneProcessorOnLogsMadeAgainstTheKeying) {
  if (UsableProcessors().size() < 2) GTEST_SKIP() << "one processor: no run is split";
  const std::string history = JanuaryHistory();
  for (const Program& program : BothPrograms()) {
    for (const auto& set : {KeyTextSets[0], KeyTextSets[1]}) {
      SCOPED_TRACE(program.usageName + " " + set.id);
      const LogScanTexts& texts = set.texts;
      const std::string dir = MakeScratchDirectory();
      WriteBytes(
          dir + "/ORVANE.LNG",
          LanguageFileBytes(480, {{2, std::string(ShortStringView(texts.openMarkerA))},
                                  {17, std::string(ShortStringView(texts.openMarkerB))},
                                  {467, std::string(ShortStringView(texts.closeFragmentA))},
                                  {468, std::string(ShortStringView(texts.closeFragmentB))}}));
      WriteBytes(dir + "/a.log", KeyDefeatingLog(5, 100, texts, true));
      ExpectEverySplitRunTheSame(program, dir, history);
    }
  }
}

// A builder the processor lacks is refused before the banner, with the
// builders it has; the run leaves the history as it was.
TEST(SplitLogPass, ABuilderTheProcessorLacksIsRefused) {
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    const std::string dir = MakeScratchDirectory();
    WriteBytes(dir + "/a.log", "10/01 08:00:00 Session opened\r\n");
    WriteBytes(dir + "/a.his", JanuaryHistory());
    const ProgramRun run =
        RunProgram(program, {"a.log", "a.his"}, {.directory = dir, .indexBuilder = "avx1024"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find("it has:")),
              "BREL_INDEX_BUILDER: no index builder \"avx1024\" on this processor; ");
    EXPECT_EQ(MachineIndexBuilders().front(), "portable");
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), JanuaryHistory());
  }
}

}  // namespace
