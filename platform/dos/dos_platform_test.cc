// Tests of the platform layer as brellin links it: the shared part over POSIX
// (opens, transfers, positions, console, date, memory, process end) and the
// DOS personality (error numbers, word rule, open modes, keyboard break).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host_calls.h"
#include "platform/platform.h"
#include "platform/posix_layer.h"

namespace {

// Puts the real host routines back when a test ends, whatever it swapped.
struct RealHostAtEnd {
  ~RealHostAtEnd() { Host = RealHostCalls; }
};

// A directory for one test's files, removed with them when the test ends.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    std::string pattern = testing::TempDir() + "brel_platform_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path); }
  std::string Name(const std::string& name) const { return path + "/" + name; }
  std::string File(const std::string& name, const std::string& contents) const {
    std::ofstream(Name(name), std::ios::binary) << contents;
    return Name(name);
  }
};

std::string Contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

PlatformFile SharedFile(const std::string& name) {
  PlatformFile file;
  BindFile(file, name);
  OpenShared(file);
  return file;
}

PlatformFile UpdateFile(const std::string& name, uint16_t mode) {
  PlatformFile file;
  BindFile(file, name);
  DefaultOpenMode = mode;
  OpenForUpdate(file);
  return file;
}

// The flags of every open asked of the host, and the errno each of the first
// opens fails with (0 lets it through to the host).
std::vector<int> openFlagsAsked;
std::vector<int> openFailures;

int RecordingOpen(const char* path, int flags) {
  size_t call = openFlagsAsked.size();
  openFlagsAsked.push_back(flags);
  if (call < openFailures.size() && openFailures[call] != 0) {
    errno = openFailures[call];
    return -1;
  }
  return RealHostCalls.open(path, flags);
}

void RecordOpens(std::vector<int> failures) {
  openFlagsAsked.clear();
  openFailures = std::move(failures);
  Host.open = RecordingOpen;
}

// Host calls that interrupt every other call and move at most a few bytes.
int tricklingCalls = 0;

ssize_t TricklingRead(int fd, void* buffer, size_t count) {
  if (tricklingCalls++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return RealHostCalls.read(fd, buffer, count < 1 ? count : 1);
}

ssize_t TricklingWrite(int fd, const void* buffer, size_t count) {
  if (tricklingCalls++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return RealHostCalls.write(fd, buffer, count < 3 ? count : 3);
}

// Host calls that must not be made.
ssize_t UnexpectedRead(int, void*, size_t) {
  ADD_FAILURE() << "read called";
  return -1;
}
ssize_t UnexpectedWrite(int, const void*, size_t) {
  ADD_FAILURE() << "write called";
  return -1;
}
off_t UnexpectedSeek(int, off_t, int) {
  ADD_FAILURE() << "lseek called";
  return -1;
}
int UnexpectedStat(int, struct stat*) {
  ADD_FAILURE() << "fstat called";
  return -1;
}

// Host calls that fail.
ssize_t FailingRead(int, void*, size_t) {
  errno = EIO;
  return -1;
}
ssize_t NothingTakenWrite(int fd, const void* buffer, size_t count) {
  return fd == 2 ? RealHostCalls.write(fd, buffer, count) : 0;
}
void* RefusingMalloc(size_t) {
  return nullptr;
}
struct tm* FailingLocalTime(const time_t*, struct tm*) {
  return nullptr;
}
time_t FailingTime(time_t*) {
  return static_cast<time_t>(-1);
}

// A directory answer for the error table: "here", "." and "/" exist.
int KnownDirectories(const char* path, struct stat* status) {
  std::string name(path);
  if (name == "here" || name == "." || name == "/") {
    std::memset(status, 0, sizeof *status);
    status->st_mode = S_IFDIR | 0755;
    return 0;
  }
  errno = ENOENT;
  return -1;
}

// Console writes tagged on standard error: "[bytes]" for each write to
// standard output, so a test sees what went out in which write.
ssize_t TaggingWrite(int fd, const void* buffer, size_t count) {
  if (fd != 1) return RealHostCalls.write(fd, buffer, count);
  RealHostCalls.write(2, "[", 1);
  RealHostCalls.write(2, buffer, count);
  RealHostCalls.write(2, "]", 1);
  return static_cast<ssize_t>(count);
}

// As TaggingWrite, with the count for the bytes: "[4096]".
ssize_t CountingWrite(int fd, const void* buffer, size_t count) {
  if (fd != 1) return RealHostCalls.write(fd, buffer, count);
  std::string digits = std::to_string(count);
  RealHostCalls.write(2, "[", 1);
  RealHostCalls.write(2, digits.data(), digits.size());
  RealHostCalls.write(2, "]", 1);
  return static_cast<ssize_t>(count);
}

// Points standard output at `name` and lets the layer look at it.
void StartWithOutputTo(const char* name) {
  int fd = open(name, O_WRONLY);
  dup2(fd, 1);
  close(fd);
  StartPlatform();
}

void Mark() {
  RealHostCalls.write(2, "|", 1);
}

TEST(DosPlatform, SplitsWordsAtEveryRunOfControlBytesAndBlanks) {
  struct Row {
    const char* id;
    std::string text;
    std::vector<std::string> words;
  };
  const std::string longWord(300, 'n');
  std::string longText = " ";
  longText += longWord;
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
  char* some[] = {program, spaced, empty, last};
  EXPECT_EQ(GetCommandWords(4, some), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DosPlatform, NumbersHostErrorsAsDosDoes) {
  RealHostAtEnd restore;
  Host.stat = KnownDirectories;
  struct Row {
    const char* id;
    int error;
    const char* path;
    ErrorNumber number;
  };
  const std::vector<Row> rows = {
      {"ENOENT, directory exists", ENOENT, "here/f", 2},
      {"ENOENT, no directory part", ENOENT, "f", 2},
      {"ENOENT, in the root", ENOENT, "/f", 2},
      {"ENOENT, directory missing", ENOENT, "gone/f", 3},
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
  RealHostAtEnd restore;
  ScratchDirectory scratch;
  std::string name = scratch.File("history", "abc");
  struct Row {
    const char* id;
    std::vector<int> failures;
    uint16_t sharedMode, updateMode;
  };
  const std::vector<Row> rows = {
      {"deny none", {}, 0x40, 0x42},
      {"first attempt refused", {EACCES}, 0x00, 0x02},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RecordOpens(row.failures);
    PlatformFile log = SharedFile(name);
    EXPECT_GE(log.handle, 0);
    EXPECT_EQ(DefaultOpenMode, row.sharedMode);
    PrepareUpdateMode();
    EXPECT_EQ(DefaultOpenMode, row.updateMode);
    PlatformFile history;
    BindFile(history, name);
    OpenForUpdate(history);
    WriteExact(history, "x", 1);
    CloseFile(history);
    CloseFile(log);
    std::vector<int> asked(row.failures.size() + 1, O_RDONLY | O_CLOEXEC);
    asked.push_back(O_RDWR | O_CLOEXEC);
    EXPECT_EQ(openFlagsAsked, asked);
    EXPECT_EQ(Contents(name), "xbc");
  }
}

TEST(DosPlatform, ReadsLoopOverPartialReadsAndInterruptionsUntilEndOfFile) {
  RealHostAtEnd restore;
  ScratchDirectory scratch;
  PlatformFile file = SharedFile(scratch.File("log", "hello world"));
  Host.read = TricklingRead;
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

TEST(DosPlatform, WritesLoopOverPartialWritesAndInterruptions) {
  RealHostAtEnd restore;
  ScratchDirectory scratch;
  std::string name = scratch.File("history", "0123456789");
  PlatformFile file = UpdateFile(name, 0x42);
  MoveFilePosition(file, 2);
  Host.write = TricklingWrite;
  WriteExact(file, "abcdefg", 7);
  EXPECT_EQ(FilePosition(file), 9u);
  EXPECT_EQ(Contents(name), "01abcdefg9");
}

TEST(DosPlatform, PositionsAndSizeComeFromTheLayer) {
  RealHostAtEnd restore;
  ScratchDirectory scratch;
  PlatformFile file = SharedFile(scratch.File("language", "0123456789"));
  EXPECT_EQ(FileSize(file), 10u);
  MoveFilePosition(file, 7);
  char buffer[4] = {};
  ReadExact(file, buffer, 3);
  EXPECT_EQ(std::string(buffer), "789");
  MoveFilePosition(file, 1);
  // Zero-byte transfers and the position query make no system call.
  Host.read = UnexpectedRead;
  Host.write = UnexpectedWrite;
  Host.lseek = UnexpectedSeek;
  Host.fstat = UnexpectedStat;
  EXPECT_EQ(ReadBlock(file, buffer, 0), 0u);
  ReadExact(file, buffer, 0);
  WriteExact(file, buffer, 0);
  EXPECT_EQ(FilePosition(file), 1u);
}

TEST(DosPlatform, GivesTheLocalYearAndMonth) {
  RealHostAtEnd restore;
  time_t now = time(nullptr);
  struct tm local;
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  PlatformDate date = GetCurrentDate();
  EXPECT_EQ(date.year, local.tm_year + 1900);
  EXPECT_EQ(date.month, local.tm_mon + 1);
  Host.localtime_r = [](const time_t*, struct tm* result) {
    std::memset(result, 0, sizeof *result);
    result->tm_year = 199;
    result->tm_mon = 0;
    return result;
  };
  date = GetCurrentDate();
  EXPECT_EQ(date.year, 2099);
  EXPECT_EQ(date.month, 1);
}

TEST(DosPlatform, HandsOutAndTakesBackMemoryBlocks) {
  RealHostAtEnd restore;
  std::vector<void*> blocks;
  for (size_t i = 0; i < 1000; ++i) blocks.push_back(GetMemoryBlock(i % 3 == 0 ? 0 : 64));
  for (void* block : blocks) EXPECT_NE(block, nullptr);
  // Given back out of order: first, last, then the rest.
  ReleaseMemoryBlock(blocks.front());
  ReleaseMemoryBlock(blocks.back());
  for (size_t i = 1; i + 1 < blocks.size(); ++i) ReleaseMemoryBlock(blocks[i]);
}

TEST(DosPlatformDeathTest, FailuresEndTheRunWithTheirNumbers) {
  RealHostAtEnd restore;
  ScratchDirectory scratch;
  std::string one = scratch.File("one", "x");
  struct Row {
    const char* id;
    std::function<void()> action;
    ErrorNumber number;
  };
  const std::vector<Row> rows = {
      {"missing file", [&] { SharedFile(scratch.Name("missing")); }, 2},
      {"missing directory", [&] { SharedFile(scratch.Name("none/missing")); }, 3},
      {"directory, shared", [&] { SharedFile(scratch.path); }, 5},
      {"directory, update", [&] { UpdateFile(scratch.path, 0x42); }, 5},
      {"both attempts refused",
       [&] {
         RecordOpens({EACCES, EMFILE});
         SharedFile(one);
       },
       4},
      {"read exact short",
       [&] {
         PlatformFile file = SharedFile(one);
         char buffer[2];
         ReadExact(file, buffer, 2);
       },
       100},
      {"read error",
       [&] {
         PlatformFile file = SharedFile(one);
         Host.read = FailingRead;
         char buffer[1];
         ReadBlock(file, buffer, 1);
       },
       162},
      {"write takes nothing",
       [&] {
         PlatformFile file = UpdateFile(one, 0x02);
         Host.write = NothingTakenWrite;
         WriteExact(file, "ab", 2);
       },
       101},
      {"disk full",
       [&] {
         PlatformFile file = UpdateFile("/dev/full", 0x42);
         WriteExact(file, "ab", 2);
       },
       101},
      {"closed twice",
       [&] {
         PlatformFile file = SharedFile(one);
         CloseFile(file);
         CloseFile(file);
       },
       6},
      {"memory refused",
       [&] {
         Host.malloc = RefusingMalloc;
         GetMemoryBlock(30000);
       },
       203},
      {"block never handed out",
       [&] {
         int local = 0;
         ReleaseMemoryBlock(&local);
       },
       204},
      {"block given back twice",
       [&] {
         void* block = GetMemoryBlock(32);
         ReleaseMemoryBlock(block);
         ReleaseMemoryBlock(block);
       },
       204},
      {"no local time",
       [&] {
         Host.localtime_r = FailingLocalTime;
         GetCurrentDate();
       },
       162},
      {"no time",
       [&] {
         Host.time = FailingTime;
         GetCurrentDate();
       },
       162},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EXIT(row.action(), testing::ExitedWithCode(row.number),
                "Runtime error " + std::to_string(row.number) + "\r\n");
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.Name("missing")));
}

TEST(DosPlatformDeathTest, CollectsConsoleOutputUnlessItIsATerminal) {
  RealHostAtEnd restore;
  EXPECT_EXIT(
      {
        StartWithOutputTo("/dev/null");
        Host.write = TaggingWrite;
        WriteConsoleLine("one");
        Mark();
        WriteConsoleText("two");
        Mark();
        EndProcess(0);
      },
      testing::ExitedWithCode(0), "^\\|\\|\\[one\r\ntwo\\]$");

  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  std::string terminalName = ptsname(terminal);
  EXPECT_EXIT(
      {
        StartWithOutputTo(terminalName.c_str());
        Host.write = TaggingWrite;
        WriteConsoleLine("one");
        Mark();
        WriteConsoleText("two");
        Mark();
        EndProcess(0);
      },
      testing::ExitedWithCode(0), "^\\[one\r\n\\]\\|\\[two\\]\\|$");
  close(terminal);

  // A text that would overflow the collected bytes sends them out first; one
  // longer than the whole buffer goes out by itself.
  EXPECT_EXIT(
      {
        StartWithOutputTo("/dev/null");
        Host.write = CountingWrite;
        WriteConsoleText(std::string(4000, 'a'));
        WriteConsoleText(std::string(96, 'b'));
        WriteConsoleText(std::string(1, 'c'));
        WriteConsoleText(std::string(5000, 'd'));
        WriteConsoleLine("e");
        EndProcess(0);
      },
      testing::ExitedWithCode(0), "^\\[4096\\]\\[1\\]\\[5000\\]\\[3\\]$");
}

TEST(DosPlatformDeathTest, AFailedFinalWriteEndsWithTheLastResortLine) {
  RealHostAtEnd restore;
  struct Row {
    const char* id;
    const char* output;  // standard output: a file that takes nothing, or a closed pipe
    ErrorNumber number;
  };
  const std::vector<Row> rows = {{"disk full", "/dev/full", 101}, {"closed pipe", nullptr, 101}};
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
        testing::ExitedWithCode(row.number),
        "^Runtime error " + std::to_string(row.number) + "\r\n$");
  }
}

TEST(DosPlatformDeathTest, AKeyboardBreakEndsTheRunAtTheNextFileCall) {
  RealHostAtEnd restore;
  ScratchDirectory scratch;
  std::string name = scratch.File("history", "0123456789");
  // The break arrives during a transfer: the transfer completes, console
  // writes go on, and the next file call ends the run with 255.
  EXPECT_EXIT(
      {
        StartPlatform();
        PlatformFile file = UpdateFile(name, 0x42);
        Host.write = [](int fd, const void* buffer, size_t count) {
          raise(SIGINT);
          return RealHostCalls.write(fd, buffer, count < 2 ? count : 2);
        };
        WriteExact(file, "abcdef", 6);
        Host.write = RealHostCalls.write;
        WriteConsoleLine("still running");
        if (Contents(name) != "abcdef6789") _exit(1);
        FilePosition(file);
        _exit(2);
      },
      testing::ExitedWithCode(255), "");
}

TEST(DosPlatformDeathTest, ADivisionFaultEndsTheRunWith200) {
  EXPECT_EXIT(
      {
        StartPlatform();
        raise(SIGFPE);
      },
      testing::ExitedWithCode(200), "Runtime error 200\r\n");
}

}  // namespace
