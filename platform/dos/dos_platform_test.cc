// Tests of the DOS personality of the platform layer, as brellin links it:
// the command-tail word rule, the DOS error numbers, the open modes, the date
// failure and the keyboard break. The shared part is tested in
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
#include "tests/byte_comparison.h"
#include "tests/memory_host.h"
#include "tests/platform_file_testing.h"
#include "tests/scratch_directory.h"

namespace {

TEST(DosPlatform, SplitsWordsAtEveryRunOfControlBytesAndBlanks) {
  struct Row {
    const char* id;
    std::string text;
    std::vector<std::string> words;
  };
  // With its leading blank this makes a text of 301 bytes, and the word must come back with all
  // 300.
  const std::string longWord(300, 'n');
  std::string longText = " ";
  longText += longWord;
  // The NUL row gives its length, 4, because a string built from the bare literal would stop at
  // the NUL. The 0x80 and 0xff row holds only while IsWordSeparator compares unsigned: as signed
  // chars both bytes would be negative, so below 0x20, and would separate words.
  const std::vector<Row> rows = {
      {"empty", "", {}},
      {"one blank", " ", {}},
      {"two blanks", "  ", {}},
      {"one word", " log", {"log"}},
      {"two blanks between", " a  b", {"a", "b"}},
      {"tabs and ends", "\ta\t\tb\r\n", {"a", "b"}},
      {"nul separates", std::string(" a\0b", 4), {"a", "b"}},
      {"first byte kept", "ab c", {"ab", "c"}},
      {"bytes 0x21 0x7f and up", " !\x1f\x7f \x80\xff", {"!", "\x7f", "\x80\xff"}},
      {"no 127-byte cut", longText, {longWord}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(SplitCommandWords(row.text), row.words);
  }
}

TEST(DosPlatform, JoinsTheArgumentsWithSingleBlanks) {
  char program[] = "brellin", spaced[] = "a b", empty[] = "", last[] = "c";
  char* none[] = {program};
  EXPECT_EQ(GetCommandWords(1, none), std::vector<std::string>{});
  // Joined as FormCommandText does it, these give " a b  c": the program name is left out, the
  // blank inside "a b" cuts it in two, and the empty argument only adds a second blank, which the
  // DOS rule skips.
  char* some[] = {program, spaced, empty, last};
  EXPECT_EQ(GetCommandWords(4, some), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DosPlatform, NumbersHostErrorsAsDosDoes) {
  const std::string here = MakeScratchDirectory();
  // The rows keep pointers into these two strings, so both must outlive the table. The directory
  // of the first exists and that of the second does not, which is what separates 2 from 3 for
  // ENOENT.
  const std::string inHere = here + "/f", inGone = here + "/gone/f";
  struct Row {
    const char* id;
    int error;
    const char* path;
    ErrorNumber number;
  };
  // A null path stands for a failure outside an open. ENOENT then has no directory to look for and
  // stays 2.
  const std::vector<Row> rows = {
      {"ENOENT, directory exists", ENOENT, inHere.c_str(), 2},
      {"ENOENT, no directory part", ENOENT, "f", 2},
      {"ENOENT, in the root", ENOENT, "/f", 2},
      {"ENOENT, directory missing", ENOENT, inGone.c_str(), 3},
      {"ENOENT, not an open", ENOENT, nullptr, 2},
      {"ENOTDIR", ENOTDIR, "f", 3},
      {"ELOOP", ELOOP, "f", 3},
      {"ENAMETOOLONG", ENAMETOOLONG, "f", 3},
      {"EMFILE", EMFILE, "f", 4},
      {"ENFILE", ENFILE, "f", 4},
      {"EACCES", EACCES, "f", 5},
      {"EPERM", EPERM, "f", 5},
      {"EISDIR", EISDIR, "f", 5},
      {"ETXTBSY", ETXTBSY, "f", 5},
      {"EBUSY", EBUSY, "f", 5},
      {"EBADF", EBADF, nullptr, 6},
      {"EROFS", EROFS, "f", 150},
      {"ENXIO", ENXIO, "f", 152},
      {"ENODEV", ENODEV, "f", 152},
      {"ENOMEDIUM", ENOMEDIUM, "f", 152},
      {"ENOSPC", ENOSPC, nullptr, 101},
      {"EDQUOT", EDQUOT, nullptr, 101},
      {"EFBIG", EFBIG, nullptr, 101},
      {"EPIPE", EPIPE, nullptr, 101},
      {"EIO", EIO, nullptr, 162},
      {"EINVAL", EINVAL, nullptr, 162},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(HostErrorNumber(row.error, row.path), row.number);
  }
}

TEST(DosPlatform, OpenSharedFallsBackToCompatibilityModeAndUpdateFollowsIt) {
  struct Row {
    const char* id;
    bool firstRefused;
    uint16_t sharedMode, updateMode;
  };
  // The update mode is the shared mode plus 2, so 0x40 becomes 0x42, and after the fallback 0x00
  // becomes 0x02.
  const std::vector<Row> rows = {
      {"deny none", false, 0x40, 0x42},
      {"first attempt refused", true, 0x00, 0x02},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    MemoryHostGuard host;
    AddMemoryFile("log", "log");
    MemoryFile& history = AddMemoryFile("history", "abc");
    history.writable = true;
    // Only the first open is refused, so the second attempt succeeds and leaves the mode at 0x00.
    if (row.firstRefused) FailHostCall(HostCall::Open, 1, {HostFault::Error, EACCES});
    PlatformFile log = SharedFile("log");
    // DefaultOpenMode outlives a row: the second row starts with the 0x42 of the first, so the
    // shared open has to set the mode afresh.
    EXPECT_EQ(DefaultOpenMode, row.sharedMode);
    PrepareUpdateMode();
    EXPECT_EQ(DefaultOpenMode, row.updateMode);
    PlatformFile update;
    BindFile(update, "history");
    OpenForUpdate(update);
    WriteExact(update, "x", 1);
    CloseFile(update);
    CloseFile(log);
    // The parentheses choose a count and a value: two equal read-only opens when the first was
    // refused, else one. The update open follows as the last entry.
    std::vector<uint64_t> asked(row.firstRefused ? 2 : 1, O_RDONLY | O_CLOEXEC);
    asked.push_back(O_RDWR | O_CLOEXEC | O_NOCTTY);
    EXPECT_EQ(NotedHostCalls(HostCall::Open), asked);
    // One byte written at the start leaves "bc" in place, which shows that the update open does
    // not empty the history.
    EXPECT_SAME_BYTES(history.bytes, "xbc");
  }
}

TEST(DosPlatformDeathTest, FailuresOfTheHostEndTheRunWithAGeneralFailure) {
  MemoryHostGuard host;
  AddMemoryFile("log", "x");
  struct Row {
    const char* id;
    std::function<void()> action;
  };
  const std::vector<Row> rows = {
      {"read error",
       [] {
         PlatformFile file = SharedFile("log");
         // Set after the file is open, so that the failure falls on ReadBlock.
         FailHostCall(HostCall::Read, 1);
         char buffer[1];
         ReadBlock(file, buffer, 1);
       }},
      // DOS always tells the date: a host that cannot is failing.
      {"no time",
       [] {
         // The failure reaches DateWhenHostCannotTell, which ends the run with the number for
         // HostFailure::Other, 162.
         FailHostCall(HostCall::Time, 1);
         GetCurrentDate();
       }},
      {"no local time",
       [] {
         // A second the date cache has not seen.
         SetHostClock(2031, 7);
         FailHostCall(HostCall::Localtime, 1);
         GetCurrentDate();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The action runs in a child process, so a fault or clock set by one row does not reach the
    // next. No end hook is registered here, so FailRun comes down to the last-resort line on
    // standard error.
    EXPECT_EXIT(row.action(), testing::ExitedWithCode(162), "^Runtime error 162\r\n$");
  }
}

// Covers both ways a break ends the run. With breakEndsRun at 0 the handler only sets
// breakPending, and CheckKeyboardBreak acts on it at the next file call; during a breakable wait
// the handler calls EndRun itself. The other exit statuses tell what went wrong: 1 means the write
// was not completed, 2 that the run went on past the break.
TEST(DosPlatformDeathTest, AKeyboardBreakEndsTheRunAtTheNextFileCall) {
  MemoryHostGuard host;
  MemoryFile& history = AddMemoryFile("history", "0123456789");
  history.writable = true;
  // Below the six bytes written, so that the break comes while part of the write is still to do.
  // The finished write turns "0123456789" into "abcdef6789".
  history.transferLimit = 2;
  // The break arrives during a transfer: the transfer completes, console
  // writes go on, and the next file call ends the run with 255.
  EXPECT_EXIT(
      {
        StartPlatform();
        PlatformFile file;
        BindFile(file, "history");
        DefaultOpenMode = 0x42;
        OpenForUpdate(file);
        FailHostCall(HostCall::Write, 1, {HostFault::RaiseSignal, SIGINT});
        WriteExact(file, "abcdef", 6);
        WriteConsoleLine("still running");
        if (history.bytes != "abcdef6789") _exit(1);
        FilePosition(file);
        _exit(2);
      },
      testing::ExitedWithCode(EndKeyboardBreak), "");
  // The break arrives just before a host call that waits (here the lock,
  // granted some time later): it ends the run at once, not after the wait.
  EXPECT_EXIT(
      {
        StartPlatform();
        PlatformFile file;
        BindFile(file, "history");
        DefaultOpenMode = 0x42;
        FailHostCall(HostCall::Lock, 1, {HostFault::RaiseSignal, SIGINT});
        OpenForUpdate(file);
        _exit(2);
      },
      testing::ExitedWithCode(EndKeyboardBreak), "");
}

}  // namespace
