// Tests of the platform layer's shared part over POSIX: transfers that loop
// until their count, positions kept by the layer, the console, the date and
// its cache, memory blocks, the history's open with its checks and its lock,
// the ending signals, and the failures whose numbers both personalities
// share. Linked into the unit tests of both programs, so it
// runs with each personality.
#include "platform/posix_layer.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "platform/posix_host_calls.h"
#include "tests/byte_comparison.h"
#include "tests/memory_host.h"
#include "tests/platform_file_testing.h"
#include "tests/scratch_directory.h"

namespace {

// A writable memory file of the given bytes.
MemoryFile& WritableFile(const std::string& name, std::string_view bytes) {
  MemoryFile& file = AddMemoryFile(name, bytes);
  file.writable = true;
  return file;
}

PlatformFile Opened(const std::string& name, uint16_t mode) {
  PlatformFile file;
  BindFile(file, name);
  OpenWithMode(file, mode);
  return file;
}

// Points standard output at `name` and lets the layer look at it.
void StartWithOutputTo(const std::string& name) {
  int fd = open(name.c_str(), O_WRONLY);
  dup2(fd, 1);
  close(fd);
  StartPlatform();
}

TEST(PosixLayer, ReadsLoopOverPartialReadsAndInterruptionsUntilEndOfFile) {
  MemoryHostGuard host;
  MemoryFile& log = AddMemoryFile("log", "hello world");
  log.transferLimit = 1;
  log.interruptEvery = 2;
  PlatformFile file = SharedFile("log");
  char buffer[16] = {};
  EXPECT_EQ(ReadBlock(file, buffer, 5), 5u);
  EXPECT_EQ(FilePosition(file), 5u);
  EXPECT_EQ(ReadBlock(file, buffer + 5, 11), 6u);
  EXPECT_EQ(std::string(buffer), "hello world");
  EXPECT_EQ(FilePosition(file), 11u);
  EXPECT_EQ(ReadBlock(file, buffer, sizeof buffer), 0u);
  CloseFile(file);
  EXPECT_EQ(file.handle, -1);
}

TEST(PosixLayer, WritesLoopOverPartialWritesAndInterruptions) {
  MemoryHostGuard host;
  MemoryFile& history = WritableFile("history", "0123456789");
  history.transferLimit = 3;
  history.interruptEvery = 2;
  PlatformFile file = Opened("history", 2);
  MoveFilePosition(file, 2);
  WriteExact(file, "abcdefg", 7);
  EXPECT_EQ(FilePosition(file), 9u);
  EXPECT_SAME_BYTES(history.bytes, "01abcdefg9");
}

TEST(PosixLayer, PositionsAndSizeComeFromTheLayer) {
  MemoryHostGuard host;
  WritableFile("language", "0123456789");
  PlatformFile file = Opened("language", 2);
  EXPECT_EQ(FileSize(file), 10u);
  MoveFilePosition(file, 7);
  char buffer[4] = {};
  ReadExact(file, buffer, 3);
  EXPECT_EQ(std::string(buffer), "789");
  MoveFilePosition(file, 1);
  // Zero-byte transfers and the position query make no host call.
  const size_t calls = NotedHostCalls(HostCall::Any).size();
  EXPECT_EQ(ReadBlock(file, buffer, 0), 0u);
  ReadExact(file, buffer, 0);
  WriteExact(file, buffer, 0);
  EXPECT_EQ(FilePosition(file), 1u);
  EXPECT_EQ(NotedHostCalls(HostCall::Any).size(), calls);
}

// The one test of the real clock: the layer gives the local year and month
// of the host's clock, as read just before and just after it (which differ
// only across a month's end), in whatever zone the test runs.
TEST(PosixLayer, GivesTheRealClocksLocalYearAndMonth) {
  const auto localYearAndMonth = [](time_t at) {
    struct tm local;
    EXPECT_NE(localtime_r(&at, &local), nullptr);
    return std::pair(local.tm_year + 1900, local.tm_mon + 1);
  };
  const time_t before = time(nullptr);
  PlatformDate date = GetCurrentDate();
  const time_t after = time(nullptr);
  const std::pair given(static_cast<int>(date.year), static_cast<int>(date.month));
  EXPECT_TRUE(given == localYearAndMonth(before) || given == localYearAndMonth(after))
      << given.first << "-" << given.second;
  MemoryHostGuard host;
  SetHostClock(2099, 1);
  date = GetCurrentDate();
  EXPECT_EQ(date.year, 2099);
  EXPECT_EQ(date.month, 1);
}

// The conversion to a local date is made once for a second, and made again
// as soon as the clock gives another one.
TEST(PosixLayer, TheDateCacheFollowsTheClock) {
  MemoryHostGuard host;
  SetHostClock(2029, 5, 31, 23);
  PlatformDate date = GetCurrentDate();
  EXPECT_EQ(date.year, 2029);
  EXPECT_EQ(date.month, 5);
  GetCurrentDate();
  EXPECT_EQ(NotedHostCalls(HostCall::Time).size(), 2u);
  EXPECT_EQ(NotedHostCalls(HostCall::Localtime).size(), 1u);
  AdvanceHostClock(2 * 3600);
  date = GetCurrentDate();
  EXPECT_EQ(date.year, 2029);
  EXPECT_EQ(date.month, 6);
  SetHostClock(2030, 1);
  date = GetCurrentDate();
  EXPECT_EQ(date.year, 2030);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(NotedHostCalls(HostCall::Localtime).size(), 3u);
}

TEST(PosixLayer, HandsOutAndTakesBackMemoryBlocks) {
  std::vector<void*> blocks;
  for (size_t i = 0; i < 1000; ++i) blocks.push_back(GetMemoryBlock(i % 3 == 0 ? 0 : 64));
  for (void* block : blocks) EXPECT_NE(block, nullptr);
  // Given back out of order: first, last, then the rest.
  ReleaseMemoryBlock(blocks.front());
  ReleaseMemoryBlock(blocks.back());
  for (size_t i = 1; i + 1 < blocks.size(); ++i) ReleaseMemoryBlock(blocks[i]);
}

TEST(PosixLayerDeathTest, FailuresEndTheRunWithTheirNumbers) {
  MemoryHostGuard host;
  const std::string scratch = MakeScratchDirectory();
  const std::string one = scratch + "/one";
  WriteBytes(one, "x");
  WritableFile("memory", "");
  struct Row {
    const char* id;
    std::function<void()> action;
    ErrorNumber number;
  };
  const std::vector<Row> rows = {
      {"missing file", [&] { SharedFile(scratch + "/missing"); }, ErrorFileNotFound},
      {"missing directory", [&] { SharedFile(scratch + "/none/missing"); }, ErrorPathNotFound},
      {"directory, shared", [&] { SharedFile(scratch); }, 5},
      {"directory, for writing", [&] { Opened(scratch, 2); }, 5},
      {"both attempts refused",
       [&] {
         FailHostCall(HostCall::Open, 1, {HostFault::Error, EACCES});
         FailHostCall(HostCall::Open, 2, {HostFault::Error, EMFILE});
         SharedFile(one);
       },
       4},
      {"read exact short",
       [&] {
         PlatformFile file = SharedFile(one);
         char buffer[2];
         ReadExact(file, buffer, 2);
       },
       ErrorDiskRead},
      {"write takes nothing",
       [&] {
         PlatformFile file = Opened("memory", 2);
         FailHostCall(HostCall::Write, 1, {HostFault::ShortWrite, 0});
         WriteExact(file, "a", 1);
       },
       ErrorDiskWrite},
      {"disk full",
       [&] {
         PlatformFile file = Opened("/dev/full", 2);
         WriteExact(file, "ab", 2);
       },
       ErrorDiskWrite},
      {"not a regular file, update", [&] { UpdateFile("/dev/null"); }, 5},
      {"a file read, update",
       [&] {
         SharedFile("memory");
         UpdateFile("memory");
       },
       5},
      {"a file read and closed, update through a link",
       [&] {
         PlatformFile language = SharedFile(one);
         CloseFile(language);
         if (symlink(one.c_str(), (scratch + "/link").c_str()) != 0) _exit(99);
         UpdateFile(scratch + "/link");
       },
       5},
      {"lock refused",
       [&] {
         FailHostCall(HostCall::Lock, 1, {HostFault::Error, EACCES});
         UpdateFile(one);
       },
       5},
      {"past the file-size limit",
       [&] {
         // Room for the last-resort line in the file that takes it.
         const struct rlimit limit = {64, RLIM_INFINITY};
         if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
         StartPlatform();
         PlatformFile file = UpdateFile(one);
         WriteExact(file, std::string(65, 'a').data(), 65);
       },
       ErrorDiskWrite},
      {"no memory for the library",
       [&] {
         StartPlatform();
         std::get_new_handler()();
       },
       ErrorHeapOverflow},
      {"closed twice",
       [&] {
         PlatformFile file = SharedFile(one);
         CloseFile(file);
         CloseFile(file);
       },
       6},
      {"memory refused",
       [&] {
         FailHostCall(HostCall::Malloc, 1);
         GetMemoryBlock(30000);
       },
       ErrorHeapOverflow},
      {"block never handed out",
       [&] {
         int local = 0;
         ReleaseMemoryBlock(&local);
       },
       ErrorInvalidPointer},
      {"block given back twice",
       [&] {
         void* block = GetMemoryBlock(32);
         ReleaseMemoryBlock(block);
         ReleaseMemoryBlock(block);
       },
       ErrorInvalidPointer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EXIT(row.action(), testing::ExitedWithCode(row.number),
                "^Runtime error " + std::to_string(row.number) + "\r\n$");
  }
  EXPECT_NE(access((scratch + "/missing").c_str(), F_OK), 0);
  // The write past the limit wrote nothing.
  EXPECT_SAME_BYTES(ReadBytes(one), "x");
}

// The type of the lock another open of a file meets when it asks to read the
// whole file: F_UNLCK when it meets none.
short LockMetBy(int handle) {
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_RDLCK;
  if (fcntl(handle, F_OFD_GETLK, &probe) != 0) return -1;
  return probe.l_start == 0 && probe.l_len == 0 ? probe.l_type : -2;
}

// Whether another open of a file could take a flock() lock on it now; what
// it takes is let go at once.
bool FlockFreeFor(int handle) {
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) return false;
  flock(handle, LOCK_UN);
  return true;
}

TEST(PosixLayer, UpdateTakesBothKindsOfExclusiveLockUnlessTheFileSystemHasNone) {
  MemoryHostGuard host;
  const std::string name = MakeScratchDirectory() + "/history";
  WriteBytes(name, "abc");
  int other = open(name.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  PlatformFile file = UpdateFile(name);
  EXPECT_EQ(LockMetBy(other), F_WRLCK);
  EXPECT_FALSE(FlockFreeFor(other));
  CloseFile(file);
  EXPECT_EQ(LockMetBy(other), F_UNLCK);
  EXPECT_TRUE(FlockFreeFor(other));

  // Calls 3 and 4 are the second open's two locks.
  FailHostCall(HostCall::Lock, 3, {HostFault::Error, ENOLCK});
  FailHostCall(HostCall::Lock, 4, {HostFault::Error, EOPNOTSUPP});
  file = UpdateFile(name);
  EXPECT_EQ(LockMetBy(other), F_UNLCK);
  EXPECT_TRUE(FlockFreeFor(other));
  WriteExact(file, "x", 1);
  EXPECT_SAME_BYTES(ReadBytes(name), "xbc");
  CloseFile(file);
  close(other);
}

// Sends standard output to `name`, starts the platform and collects a line.
void StartCollecting(const std::string& name) {
  StartWithOutputTo(name);
  WriteConsoleLine("collected");
}

TEST(PosixLayerDeathTest, EndingSignalsWaitForAFileWriteAndWriteTheCollectedOutput) {
  MemoryHostGuard host;
  const std::string scratch = MakeScratchDirectory();
  const std::string history = scratch + "/history", out = scratch + "/out";
  WriteBytes(history, "0123456789");
  // At once when no write is under way.
  for (int signal : {SIGHUP, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(signal);
    WriteBytes(out, "");
    EXPECT_EXIT(
        {
          struct rlimit noCore;
          noCore.rlim_cur = noCore.rlim_max = 0;
          setrlimit(RLIMIT_CORE, &noCore);
          StartCollecting(out);
          raise(signal);
          _exit(2);
        },
        testing::KilledBySignal(signal), "");
    EXPECT_SAME_BYTES(ReadBytes(out), "collected\r\n");
  }
  // During a file write, which then goes on to its end.
  WriteBytes(out, "");
  EXPECT_EXIT(
      {
        StartCollecting(out);
        PlatformFile file = UpdateFile(history);
        FailHostCall(HostCall::Write, 1, {HostFault::RaiseSignal, SIGTERM});
        WriteExact(file, "abcdef", 6);
        _exit(2);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_SAME_BYTES(ReadBytes(history), "abcdef6789");
  EXPECT_SAME_BYTES(ReadBytes(out), "collected\r\n");
  // During a console write that the signal cuts short: its bytes are
  // written once.
  WriteBytes(out, "");
  EXPECT_EXIT(
      {
        StartCollecting(out);
        Host.write = [](int fd, const void* buffer, size_t count) {
          static bool raised = false;
          if (!raised) {
            raised = true;
            raise(SIGTERM);
            count = 3;
          }
          return RealHostCalls.write(fd, buffer, count);
        };
        EndProcess(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_SAME_BYTES(ReadBytes(out), "collected\r\n");
  // A signal ignored from the start stays ignored.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        StartCollecting(out);
        raise(SIGHUP);
        _exit(3);
      },
      testing::ExitedWithCode(3), "");
}

// The memory host notes the writes of the death test's child: their sizes
// show which console calls went out at once and which were collected.
TEST(PosixLayerDeathTest, CollectsConsoleOutputUnlessItIsATerminal) {
  MemoryHostGuard host;
  const std::string output = MakeScratchDirectory() + "/out";
  WriteBytes(output, "");
  EXPECT_EXIT(
      {
        StartWithOutputTo(output);
        WriteConsoleLine("one");
        WriteConsoleText("two");
        if (!NotedHostCalls(HostCall::Write, 1).empty()) _exit(3);
        EndProcess(0);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(NotedHostCalls(HostCall::Write, 1), std::vector<uint64_t>{8});
  EXPECT_SAME_BYTES(ReadBytes(output), "one\r\ntwo");

  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string terminalName = ptsname(terminal);
  InstallMemoryHost();
  EXPECT_EXIT(
      {
        StartWithOutputTo(terminalName);
        WriteConsoleLine("one");
        if (NotedHostCalls(HostCall::Write, 1).size() != 1) _exit(3);
        WriteConsoleText("two");
        EndProcess(0);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(NotedHostCalls(HostCall::Write, 1), (std::vector<uint64_t>{5, 3}));
  close(terminal);

  // A text that would overflow the collected bytes sends them out first; one
  // longer than the whole buffer goes out by itself.
  InstallMemoryHost();
  EXPECT_EXIT(
      {
        StartWithOutputTo(output);
        WriteConsoleText(std::string(4000, 'a'));
        WriteConsoleText(std::string(96, 'b'));
        WriteConsoleText(std::string(1, 'c'));
        WriteConsoleText(std::string(5000, 'd'));
        WriteConsoleLine("e");
        EndProcess(0);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(NotedHostCalls(HostCall::Write, 1), (std::vector<uint64_t>{4096, 1, 5000, 3}));
  EXPECT_SAME_BYTES(ReadBytes(output), std::string(4000, 'a') + std::string(96, 'b') + "c" +
                                           std::string(5000, 'd') + "e\r\n");
}

// A closed pipe ends with the number the personality gives EPIPE: 101 in
// brellin, -32659 in brel-2.
TEST(PosixLayerDeathTest, AFailedFinalWriteEndsWithTheLastResortLine) {
  struct Row {
    const char* id;
    const char* output;  // standard output: a file that takes nothing, or a closed pipe
    ErrorNumber number;
  };
  const std::vector<Row> rows = {{"disk full", "/dev/full", ErrorDiskWrite},
                                 {"closed pipe", nullptr, HostErrorNumber(EPIPE, nullptr)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EXIT(
        {
          if (row.output != nullptr) {
            StartWithOutputTo(row.output);
          } else {
            int ends[2];
            if (pipe(ends) != 0) _exit(99);
            dup2(ends[1], 1);
            close(ends[0]);
            close(ends[1]);
            StartPlatform();
          }
          WriteConsoleLine("lost");
          EndProcess(0);
        },
        testing::ExitedWithCode(ExitStatusOf(row.number)),
        "^Runtime error " + std::to_string(row.number) + "\r\n$");
  }
}

TEST(PosixLayerDeathTest, ADivisionFaultEndsTheRunWith200) {
  EXPECT_EXIT(
      {
        StartPlatform();
        raise(SIGFPE);
      },
      testing::ExitedWithCode(ErrorDivisionByZero), "^Runtime error 200\r\n$");
}

}  // namespace
