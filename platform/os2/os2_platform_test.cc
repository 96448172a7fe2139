// Tests of the OS/2 personality of the platform layer, as brel-2 links it:
// the argument-string word rule, the reported return codes, the open modes,
// the date failure and the fault handlers. The shared part is tested in
// platform/dos/dos_platform_test.cc.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host_calls.h"
#include "platform/platform.h"
#include "platform/posix_layer.h"

namespace {

// Names in the test directory: one that exists (the directory itself), one
// missing there, one in a missing directory, and one too long for the host.
const std::string Directory = testing::TempDir();
const std::string MissingFile = Directory + "brel2_missing_file";
const std::string MissingDirectoryFile = Directory + "brel2_missing_directory/file";
const std::string OverlongFile = Directory + std::string(300, 'n');

// The flags of every open asked of the host; the first `failFirstOpens` opens
// fail with `openError`.
std::vector<int> openFlagsAsked;
size_t failFirstOpens = 0;
int openError = 0;

int RecordingOpen(const char* path, int flags) {
  openFlagsAsked.push_back(flags);
  if (openFlagsAsked.size() <= failFirstOpens) {
    errno = openError;
    return -1;
  }
  return RealHostCalls.open(path, flags);
}

void RecordOpens(size_t failures, int error) {
  openFlagsAsked.clear();
  failFirstOpens = failures;
  openError = error;
  Host.open = RecordingOpen;
}

PlatformFile Bound(const std::string& name) {
  PlatformFile file;
  BindFile(file, name);
  return file;
}

// A regular file of a few bytes in the test directory, made anew.
std::string HistoryFile() {
  const std::string name = Directory + "brel2_history";
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, "abc", 3) != 3) std::abort();
  close(fd);
  return name;
}

// Binds a file to `name` and opens it with `open`.
void OpenNamed(const std::string& name, void (*open)(PlatformFile&)) {
  PlatformFile file = Bound(name);
  open(file);
}

TEST(Os2Platform, SplitsTheArgumentStringAtSingleSeparators) {
  struct Row {
    const char* id;
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Row> rows = {
      {"empty", "", {}},
      {"one blank", " ", {}},
      {"two blanks", "  ", {}},
      {"only the skipped byte", "a", {}},
      {"one word", " log", {"log"}},
      {"two words", " a b", {"a", "b"}},
      {"two blanks between", " a  b", {"a"}},
      {"trailing blank", " a ", {"a"}},
      {"first byte skipped whatever it is", "xa b", {"a", "b"}},
      {"first byte nul", std::string("\0a b", 4), {}},
      {"nul ends the string", std::string(" a\0b", 4), {"a"}},
      {"tab after the skipped byte", " \ta", {}},
      {"tab separates", " a\tb", {"a", "b"}},
      {"bytes 0x21 0x7f and up", " !\x7f \x80\xff", {"!\x7f", "\x80\xff"}},
      {"empty word after the second", " a b  c", {"a", "b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(SplitCommandWords(row.text), row.words);
  }
}

TEST(Os2Platform, JoinsTheArgumentsSoThatAnEmptyOneEndsTheList) {
  char program[] = "brel-2", spaced[] = "a  b", empty[] = "", log[] = "log", history[] = "h";
  char* twoBlanks[] = {program, spaced, history};
  EXPECT_EQ(GetCommandWords(3, twoBlanks), std::vector<std::string>{"a"});
  char* emptyFirst[] = {program, empty, history};
  EXPECT_EQ(GetCommandWords(3, emptyFirst), std::vector<std::string>{});
  char* plain[] = {program, log, history};
  EXPECT_EQ(GetCommandWords(3, plain), (std::vector<std::string>{"log", "h"}));
}

TEST(Os2Platform, ReportsHostErrorsAsOs2ReturnCodes) {
  struct Row {
    const char* id;
    int error;
    const char* path;
    ErrorNumber number;
  };
  const std::vector<Row> rows = {
      {"ENOENT, directory exists (110)", ENOENT, MissingFile.c_str(), 2},
      {"ENOENT, directory missing", ENOENT, MissingDirectoryFile.c_str(), 3},
      {"ENOTDIR", ENOTDIR, nullptr, 3},
      {"ELOOP", ELOOP, nullptr, 3},
      {"ENAMETOOLONG (206)", ENAMETOOLONG, nullptr, -32562},
      {"EMFILE", EMFILE, nullptr, 4},
      {"ENFILE", ENFILE, nullptr, 4},
      {"EACCES", EACCES, nullptr, 5},
      {"EPERM", EPERM, nullptr, 5},
      {"EISDIR", EISDIR, nullptr, 5},
      {"ETXTBSY", ETXTBSY, nullptr, 5},
      {"EBUSY", EBUSY, nullptr, 5},
      {"EBADF", EBADF, nullptr, 6},
      {"EROFS", EROFS, nullptr, 19},
      {"ENXIO", ENXIO, nullptr, 21},
      {"ENODEV", ENODEV, nullptr, 21},
      {"ENOMEDIUM", ENOMEDIUM, nullptr, 21},
      {"ENOSPC", ENOSPC, nullptr, 101},
      {"EDQUOT", EDQUOT, nullptr, 101},
      {"EFBIG", EFBIG, nullptr, 101},
      {"EPIPE (109)", EPIPE, nullptr, -32659},
      {"EIO", EIO, nullptr, 31},
      {"EINVAL", EINVAL, nullptr, 31},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(HostErrorNumber(row.error, row.path), row.number);
  }
}

TEST(Os2Platform, OpensReadOnlyButForTheHistoryFile) {
  struct Row {
    const char* id;
    size_t failures;  // of the first OpenShared attempt
    uint16_t mode;
  };
  const std::vector<Row> rows = {{"deny none", 0, 0x40}, {"first attempt refused", 1, 0x00}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RecordOpens(row.failures, EACCES);
    PlatformFile language = Bound("/dev/null");
    OpenShared(language);
    EXPECT_EQ(DefaultOpenMode, row.mode);
    PlatformFile log = Bound("/dev/null");
    OpenTextForReading(log);
    PrepareUpdateMode();
    EXPECT_EQ(DefaultOpenMode, row.mode);
    PlatformFile history = Bound(HistoryFile());
    OpenForUpdate(history);
    for (PlatformFile* file : {&language, &log, &history}) CloseFile(*file);
    std::vector<int> asked(row.failures + 2, O_RDONLY | O_CLOEXEC);
    asked.push_back(O_RDWR | O_CLOEXEC | O_NOCTTY);
    EXPECT_EQ(openFlagsAsked, asked);
  }
  Host = RealHostCalls;
}

TEST(Os2Platform, GivesYearAndMonthZeroWhenTheHostCannotTellTheDate) {
  Host.time = [](time_t*) { return static_cast<time_t>(-1); };
  PlatformDate date = GetCurrentDate();
  EXPECT_EQ(date.year, 0);
  EXPECT_EQ(date.month, 0);
  Host = RealHostCalls;
  Host.localtime_r = [](const time_t*, struct tm*) -> struct tm* {
    return nullptr;
  };
  date = GetCurrentDate();
  EXPECT_EQ(date.year, 0);
  EXPECT_EQ(date.month, 0);
  Host = RealHostCalls;
}

TEST(Os2PlatformDeathTest, FailuresEndTheRunWithTheReportedNumber) {
  struct Row {
    const char* id;
    std::function<void()> action;
    ErrorNumber number;
    int status;
  };
  const std::vector<Row> rows = {
      {"missing file", [] { OpenNamed(MissingFile, OpenTextForReading); }, 2, 2},
      {"missing directory", [] { OpenNamed(MissingDirectoryFile, OpenTextForReading); }, 3, 3},
      {"name too long", [] { OpenNamed(OverlongFile, OpenTextForReading); }, -32562, 206},
      {"directory, text open", [] { OpenNamed(Directory, OpenTextForReading); }, 5, 5},
      {"directory, update", [] { OpenNamed(Directory, OpenForUpdate); }, 5, 5},
      {"both shared attempts refused",
       [] {
         RecordOpens(2, EROFS);
         OpenNamed("/dev/null", OpenShared);
       },
       19, 19},
      {"read error",
       [] {
         PlatformFile file = Bound("/dev/null");
         OpenTextForReading(file);
         Host.read = [](int, void*, size_t) -> ssize_t {
           errno = EIO;
           return -1;
         };
         char byte;
         ReadBlock(file, &byte, 1);
       },
       31, 31},
      {"closed output pipe",
       [] {
         int ends[2];
         if (pipe(ends) != 0) _exit(99);
         dup2(ends[1], 1);
         close(ends[0]);
         close(ends[1]);
         StartPlatform();
         WriteConsoleLine("lost");
         EndProcess(0);
       },
       -32659, 109},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EXIT(row.action(), testing::ExitedWithCode(row.status),
                "^Runtime error " + std::to_string(row.number) + "\r\n$");
  }
}

TEST(Os2PlatformDeathTest, FaultsEndTheRunAndCtrlCEndsTheProcessAsItsSignal) {
  struct Row {
    const char* id;
    int signal;
    int status;
  };
  const std::vector<Row> rows = {
      {"division", SIGFPE, 200}, {"protection", SIGSEGV, 216}, {"bus", SIGBUS, 216}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EXIT(
        {
          StartPlatform();
          raise(row.signal);
        },
        testing::ExitedWithCode(row.status),
        "^Runtime error " + std::to_string(row.status) + "\r\n$");
  }
  EXPECT_EXIT(
      {
        StartPlatform();
        raise(SIGINT);
      },
      testing::KilledBySignal(SIGINT), "");
}

}  // namespace
