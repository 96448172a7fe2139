// Tests of the OS/2 personality of the platform layer, as brel-2 links it:
// the argument-string word rule, the reported return codes, the open modes,
// the date failure and the fault handlers. The shared part is tested in
// platform/posix_layer_test.cc.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "platform/posix_layer.h"
#include "tests/memory_host.h"
#include "tests/scratch_directory.h"

namespace {

// Names in a scratch directory: one missing there, one in a missing
// directory, and one too long for the host.
const std::string Directory = MakeScratchDirectory();
// These names are built from Directory and must stay below it, since globals of one file are
// initialized in order of definition.
const std::string MissingFile = Directory + "/missing_file";
// Differs from MissingFile in that the parent is missing too, which turns the same ENOENT from 2
// into 3.
const std::string MissingDirectoryFile = Directory + "/missing_directory/file";
// The last component alone, at 300 bytes, is past the usual host limit of 255 for one name.
const std::string OverlongFile = Directory + "/" + std::string(300, 'n');

// Makes the first `failures` opens fail with `error`.
void RefuseOpens(uint32_t failures, int error) {
  // Calls are counted from 1, so 0 failures sets no fault and 2 covers both attempts of
  // OpenShared.
  for (uint32_t n = 1; n <= failures; ++n)
    FailHostCall(HostCall::Open, n, {HostFault::Error, error});
}

PlatformFile Bound(const std::string& name) {
  PlatformFile file;
  BindFile(file, name);
  return file;
}

// Binds a file to `name` and opens it with `open`.
void OpenNamed(const std::string& name, void (*open)(PlatformFile&)) {
  // The file is never closed here: the callers expect the open itself to end the process.
  PlatformFile file = Bound(name);
  open(file);
}

// In " a  b" the first blank is skipped, the next ends "a", and the one after it makes an empty
// word, which ends the list before "b" is reached.
TEST(Os2Platform, SplitsTheArgumentStringAtSingleSeparators) {
  struct Row {
    const char* id;
    std::string text;
    std::vector<std::string> words;
  };
  // Rows with a NUL byte give their length, 4, because a string built from a plain literal would
  // stop at the NUL. Bytes from 0x21 up, 0x7f included, belong to words.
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

// The program's name is left out and each argument follows one blank. "a  b" and "h" become " a  b
// h", which yields just "a"; an empty first argument gives "  h", whose first word is empty, so no
// words come back.
TEST(Os2Platform, JoinsTheArgumentsSoThatAnEmptyOneEndsTheList) {
  char program[] = "brel-2", spaced[] = "a  b", empty[] = "", log[] = "log", history[] = "h";
  char* twoBlanks[] = {program, spaced, history};
  EXPECT_EQ(GetCommandWords(3, twoBlanks), std::vector<std::string>{"a"});
  char* emptyFirst[] = {program, empty, history};
  EXPECT_EQ(GetCommandWords(3, emptyFirst), std::vector<std::string>{});
  char* plain[] = {program, log, history};
  EXPECT_EQ(GetCommandWords(3, plain), (std::vector<std::string>{"log", "h"}));
}

// Codes of 88 or more come back with the top bit set: EPIPE's 109 becomes 0x806D, which is -32659
// as a signed 16-bit number. The 101 of an incomplete write is the layer's own number and skips
// that step.
TEST(Os2Platform, ReportsHostErrorsAsOs2ReturnCodes) {
  struct Row {
    const char* id;
    int error;
    const char* path;
    ErrorNumber number;
  };
  // ENOENT needs a path, because whether the directory exists decides between 2 and 3. The other
  // rows pass null, as their number follows from the error alone.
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
  // A refused first attempt makes OpenShared retry and leave 0x00 as the mode, which the log's
  // open then uses unchanged.
  const std::vector<Row> rows = {{"deny none", 0, 0x40}, {"first attempt refused", 1, 0x00}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Made anew for each row, so that the opens noted below are those of this row.
    MemoryHostGuard host;
    RefuseOpens(static_cast<uint32_t>(row.failures), EACCES);
    PlatformFile language = Bound("/dev/null");
    OpenShared(language);
    EXPECT_EQ(DefaultOpenMode, row.mode);
    PlatformFile log = Bound("/dev/null");
    OpenTextForReading(log);
    PrepareUpdateMode();
    EXPECT_EQ(DefaultOpenMode, row.mode);
    // The history has to be a regular file that this run has not read; /dev/null would be refused
    // with 5 before any open.
    AddMemoryFile("history").writable = true;
    PlatformFile history = Bound("history");
    // The write access is added for this open: 0x40 becomes 0x42, and 0x00 becomes 0x02.
    OpenForUpdate(history);
    for (PlatformFile* file : {&language, &log, &history}) CloseFile(*file);
    // Read-only opens are the refused attempts plus one success each for language and log: 2 in
    // the first row, 3 in the second. The history's read-and-write open must come last.
    std::vector<uint64_t> asked(row.failures + 2, O_RDONLY | O_CLOEXEC);
    asked.push_back(O_RDWR | O_CLOEXEC | O_NOCTTY);
    EXPECT_EQ(NotedHostCalls(HostCall::Open), asked);
  }
}

// Either host call may fail, reading the clock or turning it into a local date, and both must give
// zeros instead of ending the run.
TEST(Os2Platform, GivesYearAndMonthZeroWhenTheHostCannotTellTheDate) {
  MemoryHostGuard host;
  FailHostCall(HostCall::Time, 1);
  PlatformDate date = GetCurrentDate();
  EXPECT_EQ(date.year, 0);
  EXPECT_EQ(date.month, 0);
  // A second the date cache has not seen.
  SetHostClock(2031, 7);
  FailHostCall(HostCall::Localtime, 1);
  date = GetCurrentDate();
  EXPECT_EQ(date.year, 0);
  EXPECT_EQ(date.month, 0);
}

// The message shows the signed number, while the exit status is its low byte: -32562 is 0x80CE,
// and 0xCE is 206.
TEST(Os2PlatformDeathTest, FailuresEndTheRunWithTheReportedNumber) {
  struct Row {
    const char* id;
    std::function<void()> action;
    ErrorNumber number;
    int status;
  };
  MemoryHostGuard host;
  // Each action runs in the death test's child process, so a fault set there does not carry over
  // to the next row. The directory is refused with 5 because it is not a regular file.
  const std::vector<Row> rows = {
      {"name too long", [] { OpenNamed(OverlongFile, OpenTextForReading); }, -32562, 206},
      {"directory, update", [] { OpenNamed(Directory, OpenForUpdate); }, 5, 5},
      {"both shared attempts refused",
       [] {
         RefuseOpens(2, EROFS);
         OpenNamed("/dev/null", OpenShared);
       },
       19, 19},
      {"read error",
       [] {
         PlatformFile file = Bound("/dev/null");
         OpenTextForReading(file);
         FailHostCall(HostCall::Read, 1);
         char byte;
         // Asks for one byte because a count of 0 makes no system call and would never meet the
         // fault.
         ReadBlock(file, &byte, 1);
       },
       31, 31},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The anchors demand that this line is all the child writes to standard error.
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
  const std::vector<Row> rows = {{"protection", SIGSEGV, 216}, {"bus", SIGBUS, 216}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // StartPlatform runs inside the child, so its signal handlers are not installed in the test
    // process. Both faults share one handler and end with 216.
    EXPECT_EXIT(
        {
          StartPlatform();
          raise(row.signal);
        },
        testing::ExitedWithCode(row.status),
        "^Runtime error " + std::to_string(row.status) + "\r\n$");
  }
  // SIGINT must kill the process as a signal, not turn into an exit status, so that a waiting
  // parent sees the interrupt.
  EXPECT_EXIT(
      {
        StartPlatform();
        raise(SIGINT);
      },
      testing::KilledBySignal(SIGINT), "");
}

}  // namespace
