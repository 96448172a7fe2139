// The Windows programs under the console's Ctrl-C, sent as a console sends
// it (GenerateConsoleCtrlEvent) while a run waits for the history lock, to
// a run started with it and to one started with it ignored:
// command_line_runner.exe makes the console the run shares, holds the lock
// and sends the Ctrl-C once the run says it waits (its --ctrl-c form).
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/program_harness.h"

namespace {

TEST(WindowsConsole, ACtrlCStopsARunThatWaitsForTheLockUnlessIgnoredAtStart) {
  // brellin takes it as its break (255), brel-2 as an ending event (130):
  // the output collected so far is written, the history is as it was. A
  // run started with Ctrl-C ignored, as by a parent that ignores it or
  // that starts it in a process group of its own, keeps ignoring it and
  // goes on once the lock is let go.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  const int inLog = (1000 + 6) / 7;
  struct Row {
    const char* how;
    bool ignored;
  };
  const std::vector<Row> rows = {{"shared", false}, {"ignored", true}, {"new-group", true}};
  for (const Program& program : BothPrograms()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(program.usageName + ", started " + row.how);
      const std::string dir = MakeScratchDirectory();
      WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
      WriteBytes(dir + "/a.log", f.log);
      WriteBytes(dir + "/a.his", f.history);
      // The Linux programs have no console to share: the run is not made
      // twice.
      Program started = program;
      started.runner += std::string(" --ctrl-c ") + row.how + " a.his";
      started.twin.clear();
      const ProgramRun run =
          RunProgram(started, {"a.log", "a.his"}, {.directory = dir, .fakeDate = RunDate});
      EXPECT_SAME_BYTES(run.err,
                        Line("Waiting for a.his: another process holds a LockFileEx() lock on it"));
      if (row.ignored) {
        EXPECT_EQ(run.status, 0);
        EXPECT_SAME_BYTES(run.out,
                          BannerLines(program) + PhaseLines(3) + SummaryLines(inLog, 1000, inLog));
        EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.patched);
      } else {
        EXPECT_EQ(run.status, program.usageName == "Brellin" ? 255 : 130);
        EXPECT_SAME_BYTES(run.out, BannerLines(program) + PhaseLines(3));
        EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.history);
      }
    }
  }
}

}  // namespace
