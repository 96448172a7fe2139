// Tests of brel-inspect's platform personality: nothing can be opened for
// writing or written through it, a failure is reported on standard error with
// status 2, and today's date is the clock's local day.
#include "platform/inspect/inspect_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <tuple>

#include "inspect/end_report.h"
#include "platform/end_path.h"
#include "platform/posix_host_calls.h"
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

TEST(InspectPlatform, HostLocalDateIsTheClocksLocalDay) {
  // 15 March 1997 00:34:56 UTC, converted with no zone.
  const HostCalls readOnly = Host;
  Host.time = [](time_t* now) -> time_t {
    if (now != nullptr) *now = 858429296;
    return 858429296;
  };
  Host.localtime_r = gmtime_r;
  int year = 0, month = 0, day = 0;
  ASSERT_TRUE(HostLocalDate(year, month, day));
  EXPECT_EQ(std::make_tuple(year, month, day), std::make_tuple(1997, 3, 15));
  Host.time = [](time_t*) { return static_cast<time_t>(-1); };
  EXPECT_FALSE(HostLocalDate(year, month, day));
  Host = readOnly;
}

}  // namespace
