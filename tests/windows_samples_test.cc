// The Windows programs on the samples, each on each log and history as
// scripts/run-samples.sh and the README run them, on the samples' date: the
// harness checks every run against the Linux program's, byte for byte.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/program_harness.h"
#include "tests/scratch_directory.h"

namespace {

TEST(WindowsSamples, EachProgramOnEachLogAsOnLinux) {
  struct Row {
    std::vector<std::string> args;
  };
  const std::vector<Row> rows = {
      {{"session.log", "history.dat"}},
      {{"session-lf.log", "history.dat"}},
      {{"one-span.log", "two-inside.dat"}},
      {{"one-span.log", "out-of-order.dat"}},
      {{"session.log", "history.dat", "ORVANE.LNG"}},
      {{"session.log"}},
      {{"session.log", "missing.dat"}},
  };
  for (const Program& program : BothPrograms()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(program.usageName + " " + row.args[0]);
      const std::string directory = MakeScratchDirectory();
      for (const auto& sample : std::filesystem::directory_iterator(BREL_SAMPLES_DIR)) {
        std::filesystem::copy(sample.path(), directory);
      }
      const ProgramRun run = RunProgram(
          program, row.args, {.directory = directory, .fakeDate = "2026-12-20 12:00:00"});
      EXPECT_FALSE(run.out.empty());
    }
  }
}

}  // namespace
