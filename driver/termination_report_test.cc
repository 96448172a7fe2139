// Tests of the termination report: its line, run in a child process with
// standard output sent to a file.
#include "driver/termination_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "tests/byte_comparison.h"
#include "tests/scratch_directory.h"

namespace {

// Runs in the death-test child: sends standard output to a file, registers
// the report as a run does and ends the run.
void EndWith(const std::string& output, bool failed, ErrorNumber number,
             const std::string& fileName) {
  int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
  RegisterEndHook(TerminationReport);
  StartPlatform();
  WriteConsoleLine("before");
  CurrentFileName = fileName;
  if (failed) FailRun(number);
  EndRun(number);
}

struct EndCase {
  const char* id;
  bool failed;
  ErrorNumber number;
  std::string output;  // after the line "before"
  int status;
};

TEST(TerminationDeathTest, ReportWritesOneLineAfterAFailureOnly) {
  const std::vector<EndCase> cases = {
      {"plain 0", false, 0, "", 0},
      {"usage", false, 7, "", 7},
      {"break", false, 255, "", 255},
      {"not found", true, 2, "Error 2: File not found - some/name.log\r\n", 2},
      {"path not found", true, 3, "Error 3: Path not found (unable to open file some/name.log)\r\n",
       3},
      {"bad language", true, 8, "Error 8: Bad language file\r\n", 8},
      {"no row", true, 32, "Error 32: ", 32},
      {"top bit", true, -32660, "Error -32660: ", 0x6C},
      {"low byte zero", true, 256, "Error 256: ", 1},
      {"range", true, 201, "Error 201: Range check error\r\n", 201},
  };
  const std::string output = MakeScratchDirectory() + "/out";
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EXIT(EndWith(output, c.failed, c.number, "some/name.log"),
                testing::ExitedWithCode(c.status), "");
    EXPECT_SAME_BYTES(ReadBytes(output), "before\r\n" + c.output);
  }
}

}  // namespace
