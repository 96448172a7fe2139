// Tests of brel-inspect's platform personality: nothing can be opened for
// writing or written through it, a failure is reported on standard error with
// status 2, and a fixed date is the one the year of a log line comes from.
#include "platform/inspect/inspect_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "inspect/end_report.h"
#include "logscan/timestamp.h"
#include "platform/end_path.h"
#include "platform/host_calls.h"
#include "platform/posix_layer.h"
#include "tests/byte_comparison.h"
#include "tests/scratch_directory.h"

namespace {

// A file of five bytes in a scratch directory.
std::string ScratchFile() {
  const std::string path = MakeScratchDirectory() + "/file";
  WriteBytes(path, "bytes");
  return path;
}

ShortString LineOf(const std::string& text) {
  ShortString line;
  AssignShortString(line, text);
  return line;
}

TEST(InspectPlatformDeathTest, AnOpenForWritingIsAccessDenied) {
  const std::string path = ScratchFile();
  PlatformFile file;
  BindFile(file, path);
  EXPECT_EXIT(
      {
        RegisterInspectEndReport();
        CurrentFileName = path;
        OpenWithMode(file, 0x42);
      },
      testing::ExitedWithCode(2), "brel-inspect: " + path + ": File access denied \\(error 5\\)");
}

TEST(InspectPlatformDeathTest, NothingIsWritten) {
  // Even a descriptor that the host opened for writing, behind the layer's
  // back, takes no byte through it: the write itself is refused.
  const std::string path = ScratchFile();
  PlatformFile file;
  BindFile(file, path);
  file.handle = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file.handle, 0);
  EXPECT_EXIT(
      {
        RegisterInspectEndReport();
        CurrentFileName = path;
        WriteExact(file, "x", 1);
      },
      testing::ExitedWithCode(2), "brel-inspect: " + path + ": Invalid file handle \\(error 6\\)");
  close(file.handle);
  EXPECT_SAME_BYTES(ReadBytes(path), "bytes");
}

TEST(InspectPlatform, OpensForReading) {
  const std::string path = ScratchFile();
  PlatformFile file;
  BindFile(file, path);
  OpenShared(file);
  char bytes[8];
  EXPECT_EQ(ReadBlock(file, bytes, sizeof bytes), 5u);
  CloseFile(file);
}

TEST(InspectPlatform, TheFixedDateGivesTheYear) {
  // A line of 15 March: in the year of a date from March on, the year before
  // for a date in January or February.
  const ShortString line = LineOf("15-03 12:34:56 text");
  const HostCalls readOnly = Host;
  FixCurrentDate({1997, 5, 31});
  EXPECT_EQ(ParseLogTime(line), 858429296);
  FixCurrentDate({1997, 2, 1});
  EXPECT_EQ(ParseLogTime(line), 826893296);
  CalendarDate today;
  ASSERT_TRUE(HostLocalDate(today));
  EXPECT_EQ(today.year, 1997);
  EXPECT_EQ(today.month, 2);
  EXPECT_EQ(today.day, 1);
  Host = readOnly;
}

}  // namespace
