// Tests of the platform layer's host part over Win32, in the personality it
// is linked with (both unit-test binaries link this): the Win32 error codes'
// numbers, the command text of a Windows command line and its words, the
// console's display of the bytes, the names given the host past MAX_PATH,
// the open modes' share flags and the fallback, the history's refusals and
// its lock, the transfers, the flush, host calls that fail, and the
// console's events sent to the layer's handler, made through the host-call
// table.
#include "platform/win32_layer.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/termination_report.h"
#include "gtest/gtest.h"
#include "platform/platform.h"
#include "platform/win32_host_calls.h"
#include "tests/byte_comparison.h"
#include "tests/platform_file_testing.h"
#include "tests/scratch_directory.h"

namespace {

// True in the binary linked with brellin's personality.
bool IsBrellin() {
  return PlatformProgramTexts.usageLine.find("Brellin") != std::string_view::npos;
}

// The host-call table is the real one again when a test ends.
struct HostGuard {
  HostGuard() { Host = RealHostCalls; }
  ~HostGuard() { Host = RealHostCalls; }
};

// What a test's host calls saw and are to do: the share flags of every
// open, the errors the next opens, locks, reads, writes or flushes fail
// with (0: none, the call goes to the host), the sleeps asked for, and a
// console event to come while a file write is under way, with the thread
// it came in.
struct Planned {
  std::vector<DWORD> shares;
  std::vector<DWORD> openErrors;
  std::vector<DWORD> lockErrors;
  DWORD readError = 0;
  DWORD writeError = 0;
  DWORD flushError = 0;
  int sleeps = 0;
  bool eventDuringWrite = false;
  DWORD event = 0;
  HANDLE eventThread = nullptr;
};
Planned planned;

// The console event handler the layer registered at its start.
PHANDLER_ROUTINE consoleHandler = nullptr;

DWORD WINAPI CallConsoleHandler(LPVOID event) {
  return consoleHandler(static_cast<DWORD>(reinterpret_cast<uintptr_t>(event)));
}

// Sends `event` to the layer's handler as the system does: in a thread of
// its own, which it returns.
HANDLE SendConsoleEvent(DWORD event) {
  return CreateThread(nullptr, 0, CallConsoleHandler,
                      reinterpret_cast<LPVOID>(static_cast<uintptr_t>(event)), 0, nullptr);
}

// The most bytes one host write takes while an event is planned during it.
constexpr DWORD PlannedWritePiece = 4;

// Takes the next planned error of `errors`, or 0.
DWORD NextError(std::vector<DWORD>& errors) {
  if (errors.empty()) return 0;
  const DWORD error = errors.front();
  errors.erase(errors.begin());
  return error;
}

HANDLE WINAPI PlannedCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES at,
                                DWORD disposition, DWORD flags, HANDLE model) {
  if (access != 0) planned.shares.push_back(share);
  if (const DWORD error = access != 0 ? NextError(planned.openErrors) : 0) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return RealHostCalls.createFile(name, access, share, at, disposition, flags, model);
}

BOOL WINAPI PlannedLockFile(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                            LPOVERLAPPED at) {
  if (const DWORD error = NextError(planned.lockErrors)) {
    SetLastError(error);
    return FALSE;
  }
  return RealHostCalls.lockFile(file, flags, reserved, low, high, at);
}

BOOL WINAPI PlannedReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at) {
  if (planned.readError != 0) {
    SetLastError(planned.readError);
    return FALSE;
  }
  return RealHostCalls.readFile(file, buffer, count, got, at);
}

BOOL WINAPI PlannedWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                             LPOVERLAPPED at) {
  if (planned.writeError != 0 && file != GetStdHandle(STD_ERROR_HANDLE)) {
    SetLastError(planned.writeError);
    return FALSE;
  }
  if (planned.eventDuringWrite && file != GetStdHandle(STD_OUTPUT_HANDLE) &&
      file != GetStdHandle(STD_ERROR_HANDLE)) {
    // The event comes as the write begins. The write then goes out a piece
    // at a time, each after a pause in which an ending that did not wait for
    // it would end the process.
    if (planned.eventThread == nullptr) planned.eventThread = SendConsoleEvent(planned.event);
    WaitForSingleObject(planned.eventThread, 100);
    count = std::min(count, PlannedWritePiece);
  }
  return RealHostCalls.writeFile(file, buffer, count, written, at);
}

BOOL WINAPI PlannedFlushFile(HANDLE file) {
  if (planned.flushError != 0) {
    SetLastError(planned.flushError);
    return FALSE;
  }
  return RealHostCalls.flushFile(file);
}

VOID WINAPI CountedSleep(DWORD) {
  ++planned.sleeps;
}

BOOL WINAPI NoteConsoleHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (add && handler != nullptr) consoleHandler = handler;
  return TRUE;
}

// Points the table at the planned calls, with nothing planned yet.
void PlanHostCalls() {
  planned = Planned{};
  Host.createFile = PlannedCreateFile;
  Host.lockFile = PlannedLockFile;
  Host.readFile = PlannedReadFile;
  Host.writeFile = PlannedWriteFile;
  Host.flushFile = PlannedFlushFile;
  Host.sleep = CountedSleep;
  Host.setConsoleCtrlHandler = NoteConsoleHandler;
}

// Starts the platform as a run does, with the run's end report, the planned
// calls in place and standard output the new file `path`, where the output
// is collected, as for any file.
void StartRunWithOutputIn(const std::string& path) {
  PlanHostCalls();
  SetStdHandle(STD_OUTPUT_HANDLE, CreateFileW(std::wstring(path.begin(), path.end()).c_str(),
                                              GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  RegisterEndHook(TerminationReport);
  StartPlatform();
}

// A scratch file of the given bytes.
std::string ScratchFile(std::string_view bytes, const std::string& name = "file") {
  const std::string path = MakeScratchDirectory() + "/" + name;
  WriteBytes(path, bytes);
  return path;
}

TEST(Win32Layer, NumbersWin32ErrorsAsThePersonalityDoes) {
  struct Row {
    const char* id;
    DWORD error;
    ErrorNumber brellin, brel2;
  };
  const std::vector<Row> rows = {
      {"file not found", ERROR_FILE_NOT_FOUND, 2, 2},
      {"path not found", ERROR_PATH_NOT_FOUND, 3, 3},
      {"invalid name", ERROR_INVALID_NAME, 3, 3},
      {"name too long", ERROR_FILENAME_EXCED_RANGE, 3, -32562},
      {"too many open files", ERROR_TOO_MANY_OPEN_FILES, 4, 4},
      {"access denied", ERROR_ACCESS_DENIED, 5, 5},
      {"invalid handle", ERROR_INVALID_HANDLE, 6, 6},
      {"sharing violation", ERROR_SHARING_VIOLATION, 5, 32},
      {"lock violation", ERROR_LOCK_VIOLATION, 5, 33},
      {"write protect", ERROR_WRITE_PROTECT, 150, 19},
      {"not ready", ERROR_NOT_READY, 152, 21},
      {"disk full", ERROR_DISK_FULL, 101, 101},
      {"handle disk full", ERROR_HANDLE_DISK_FULL, 101, 101},
      {"broken pipe", ERROR_BROKEN_PIPE, 101, -32659},
      {"no data", ERROR_NO_DATA, 101, -32659},
      {"crc", ERROR_CRC, 162, 31},
      {"general failure", ERROR_GEN_FAILURE, 162, 31},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(HostErrorNumber(row.error), IsBrellin() ? row.brellin : row.brel2);
  }
}

TEST(Win32Layer, TakesTheCommandTextAfterTheProgramsNameAsTyped) {
  struct Row {
    const char* id;
    const wchar_t* line;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"quoted name", L"\"C:\\my tools\\brellin.exe\" a b", " a b"},
      {"plain name", L"brellin a  b", " a  b"},
      {"quotes are bytes", L"brellin \"my h.dat\"", " \"my h.dat\""},
      {"no words", L"brellin", ""},
      {"a tab ends the name", L"brellin\ta", "\ta"},
      {"UTF-16 becomes UTF-8", L"brellin \u00e9t\u00e9.log \u4e2d.dat",
       " \xc3\xa9t\xc3\xa9.log \xe4\xb8\xad.dat"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(CommandTextOf(row.line), row.text);
  }
  // The personality's rule then cuts the text: a quote is an ordinary byte.
  const std::vector<std::string> words = SplitCommandWords(CommandTextOf(L"brellin \"my h.dat\""));
  EXPECT_EQ(words, (std::vector<std::string>{"\"my", "h.dat\""}));
}

TEST(Win32Layer, AConsoleShowsTheBytesAsCodePage437Does) {
  EXPECT_EQ(DisplayTextOf("\xFB Reading log file\r\n"), L"\u221a Reading log file\r\n");
  EXPECT_EQ(DisplayTextOf("\xF9 work complete"), L"\u2219 work complete");
  EXPECT_EQ(DisplayTextOf("\x0F 36 records"), L"\u263c 36 records");
  EXPECT_EQ(DisplayTextOf("\x07Usage\t"), L"\x07Usage\t");
  EXPECT_EQ(DisplayTextOf("- \xc3\xa9t\xc3\xa9.log"), L"- \u00e9t\u00e9.log");
}

// A full path of exactly `length` units: `start`, a backslash, then 'f's.
std::wstring PathOfLength(std::wstring_view start, size_t length) {
  return std::wstring(start) + L"\\" + std::wstring(length - start.size() - 1, L'f');
}

TEST(Win32Layer, ANameWhoseFullPathPassesMaxPathIsGivenInTheExtendedForm) {
  struct Row {
    const char* id;
    std::wstring name, fullPath, host;
  };
  const std::wstring drive259 = PathOfLength(L"C:\\logs", 259);
  const std::wstring drive260 = PathOfLength(L"C:\\logs", 260);
  const std::wstring share = PathOfLength(L"\\\\server\\share", 300);
  const std::wstring extended = L"\\\\?\\" + PathOfLength(L"C:\\logs", 300);
  const std::wstring extendedShare = L"\\\\?\\UNC\\" + share.substr(2);
  const std::wstring device = L"\\\\.\\" + PathOfLength(L"C:\\logs", 300);
  const std::vector<Row> rows = {
      {"a drive's path of 259 units", drive259, drive259, drive259},
      {"a drive's path of 260 units", drive260, drive260, L"\\\\?\\" + drive260},
      {"a relative name, short", L"logs/a.log", L"C:\\work\\logs\\a.log", L"logs/a.log"},
      {"a relative name, long", L"a.log", drive260 + L"\\a.log",
       L"\\\\?\\" + drive260 + L"\\a.log"},
      {"dots and slashes", L"C:/x/../" + drive260.substr(3), drive260, L"\\\\?\\" + drive260},
      {"a share, short", L"\\\\server\\share\\a.log", L"\\\\server\\share\\a.log",
       L"\\\\server\\share\\a.log"},
      {"a share, long", share, share, L"\\\\?\\UNC\\" + share.substr(2)},
      {"extended already", extended, extended, extended},
      {"an extended share already", extendedShare, extendedShare, extendedShare},
      {"a device's path", device, device, device},
      {"no full path", drive260, L"", drive260},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(ExtendedLengthNameOf(row.name, row.fullPath), row.host);
  }
  // The full path is the host's, from the current directory.
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  const std::string part(150, 'p');
  const std::wstring widePart(part.begin(), part.end());
  EXPECT_EQ(HostNameOf("a.log"), L"a.log");
  EXPECT_EQ(HostNameOf("q/../" + part + "/" + part + "/a.log"),
            L"\\\\?\\" + std::wstring(current) + L"\\" + widePart + L"\\" + widePart + L"\\a.log");
}

TEST(Win32Layer, TheSharingBitsBecomeShareFlagsAndTheOpenFallsBack) {
  HostGuard guard;
  const std::string log = ScratchFile("log");
  const std::string history = ScratchFile("history");
  struct Row {
    const char* id;
    bool firstRefused;
    uint16_t sharedMode;
  };
  for (const Row& row : std::vector<Row>{{"deny none", false, 0x40}, {"refused", true, 0x00}}) {
    SCOPED_TRACE(row.id);
    PlanHostCalls();
    if (row.firstRefused) planned.openErrors = {ERROR_SHARING_VIOLATION};
    PlatformFile file = SharedFile(log);
    EXPECT_EQ(DefaultOpenMode, row.sharedMode);
    PrepareUpdateMode();
    PlatformFile update;
    BindFile(update, history);
    OpenForUpdate(update);
    const DWORD both = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // brellin's history follows the log's mode; brel-2's is always 2 OR the
    // mode the last open left.
    std::vector<DWORD> shares = {both};
    if (row.firstRefused) shares.push_back(FILE_SHARE_READ);
    shares.push_back(row.firstRefused ? FILE_SHARE_READ : both);
    EXPECT_EQ(planned.shares, shares);
    CloseFile(update);
    CloseFile(file);
  }
}

TEST(Win32Layer, TransfersKeepThePositionAndReadAnywhere) {
  HostGuard guard;
  const std::string path = ScratchFile("0123456789");
  PlatformFile file = UpdateFile(path);
  char bytes[4] = {};
  EXPECT_EQ(ReadBlock(file, bytes, 4), 4u);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(FilePosition(file), 4u);
  WriteExact(file, "ab", 2);
  EXPECT_EQ(FilePosition(file), 6u);
  const PositionedRead at = ReadBlockAt(file, 2, bytes, 4);
  EXPECT_EQ(at.count, 4u);
  EXPECT_EQ(std::string(bytes, 4), "23ab");
  EXPECT_EQ(FilePosition(file), 6u);
  EXPECT_EQ(ReadBlock(file, bytes, 4), 4u);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  EXPECT_EQ(ReadBlock(file, bytes, 4), 0u);
  MoveFilePosition(file, 1);
  EXPECT_EQ(ReadBlock(file, bytes, 2), 2u);
  EXPECT_EQ(std::string(bytes, 2), "12");
  EXPECT_EQ(FileSize(file), 10u);
  FlushFile(file);
  CloseFile(file);
  EXPECT_SAME_BYTES(ReadBytes(path), "0123ab6789");
}

TEST(Win32Layer, TheHistoryWaitsForAnotherHandlesLock) {
  HostGuard guard;
  const std::string path = ScratchFile("history");
  PlanHostCalls();
  planned.lockErrors = {ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION};
  PlatformFile file = UpdateFile(path);
  EXPECT_EQ(planned.sleeps, 3);
  // Another handle on the file cannot lock it while the run holds its lock.
  HANDLE other =
      CreateFileW(std::wstring(path.begin(), path.end()).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED whole = {};
  EXPECT_FALSE(LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  PlatformFile reader;
  reader.handle = reinterpret_cast<intptr_t>(other);
  EXPECT_TRUE(UpdateLockStateOf(reader).held);
  CloseHandle(other);
  CloseFile(file);
  // A file system that cannot lock leaves the file without a lock.
  planned.lockErrors = {ERROR_NOT_SUPPORTED};
  PlatformFile unlocked = UpdateFile(path);
  CloseFile(unlocked);
}

TEST(Win32LayerDeathTest, RefusesAHistoryThatIsADirectoryOrAFileReadThisRun) {
  HostGuard guard;
  const std::string directory = MakeScratchDirectory();
  const std::string log = ScratchFile("log", "a.log");
  EXPECT_EXIT(UpdateFile(directory), testing::ExitedWithCode(5), "^Runtime error 5\r\n$");
  EXPECT_EXIT(
      {
        PlatformFile read = SharedFile(log);
        UpdateFile(log);
      },
      testing::ExitedWithCode(5), "^Runtime error 5\r\n$");
}

TEST(Win32LayerDeathTest, FailuresOfTheHostEndTheRunWithTheirNumbers) {
  HostGuard guard;
  const std::string missing = MakeScratchDirectory() + "/missing";
  const std::string gone = MakeScratchDirectory() + "/gone/file";
  const std::string path = ScratchFile("bytes");
  struct Row {
    const char* id;
    std::function<void()> action;
    int brellin, brel2;
  };
  const std::vector<Row> rows = {
      {"a missing file", [&] { SharedFile(missing); }, 2, 2},
      {"a missing directory", [&] { SharedFile(gone); }, 3, 3},
      {"a read error",
       [&] {
         PlatformFile file = SharedFile(path);
         planned.readError = ERROR_CRC;
         char byte;
         ReadBlock(file, &byte, 1);
       },
       162, 31},
      {"a full disk",
       [&] {
         PlatformFile file = UpdateFile(path);
         planned.writeError = ERROR_DISK_FULL;
         WriteExact(file, "x", 1);
       },
       101, 101},
      {"the flush",
       [&] {
         PlatformFile file = UpdateFile(path);
         planned.flushError = ERROR_GEN_FAILURE;
         FlushFile(file);
       },
       101, 101},
      {"a short read of the signature",
       [&] {
         PlatformFile file = SharedFile(path);
         char bytes[8];
         ReadExact(file, bytes, 8);
       },
       100, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const int number = IsBrellin() ? row.brellin : row.brel2;
    EXPECT_EXIT(
        {
          PlanHostCalls();
          row.action();
        },
        testing::ExitedWithCode(ExitStatusOf(static_cast<ErrorNumber>(number))),
        "^Runtime error " + std::to_string(number) + "\r\n$");
  }
}

TEST(Win32LayerDeathTest, ConsoleEventsEndTheRunAfterTheChunkWriteAndTheOutput) {
  // Each event as the system sends it, between two platform calls or while
  // a chunk of the history goes out: the chunk is written whole, the
  // collected output goes out, then the process ends with the event's
  // status (brellin's break at its next platform call).
  struct Row {
    const char* id;
    DWORD event;
    int brellin, brel2;
  };
  const std::vector<Row> rows = {
      {"Ctrl-C", CTRL_C_EVENT, 255, 130},          {"Ctrl-Break", CTRL_BREAK_EVENT, 255, 130},
      {"close", CTRL_CLOSE_EVENT, 129, 129},       {"logoff", CTRL_LOGOFF_EVENT, 143, 143},
      {"shutdown", CTRL_SHUTDOWN_EVENT, 143, 143},
  };
  const std::string collected = "\xFB Reading history file";
  for (const Row& row : rows) {
    for (bool duringWrite : {false, true}) {
      SCOPED_TRACE(std::string(row.id) + (duringWrite ? " during a chunk write" : ""));
      const std::string directory = MakeScratchDirectory();
      const std::string output = directory + "/out";
      const std::string history = directory + "/a.his";
      WriteBytes(history, "0123456789");
      EXPECT_EXIT(
          {
            StartRunWithOutputIn(output);
            WriteConsoleLine(collected);
            PlatformFile file = UpdateFile(history);
            if (duringWrite) {
              planned.eventDuringWrite = true;
              planned.event = row.event;
              WriteExact(file, "abcdefgh", 8);
            } else {
              WaitForSingleObject(SendConsoleEvent(row.event), INFINITE);
            }
            GetCurrentDate();
          },
          testing::ExitedWithCode(IsBrellin() ? row.brellin : row.brel2), "^$");
      EXPECT_SAME_BYTES(ReadBytes(output), collected + "\r\n");
      EXPECT_SAME_BYTES(ReadBytes(history), duringWrite ? "abcdefgh89" : "0123456789");
    }
  }
}

TEST(Win32Layer, TheDateIsTheLocalClocks) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const PlatformDate date = GetCurrentDate();
  // The day may have turned between the two readings.
  EXPECT_TRUE(date.year == now.wYear || date.year == now.wYear + 1);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(UsableProcessorCount(), 1u);
}

}  // namespace
