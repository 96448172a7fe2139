// The platform layer's shared part over POSIX: opens that never create and
// refuse a directory, transfers that loop until their count, positions kept by
// the layer, the console, the date, memory blocks, the command-line text and
// the process end. Every host routine is reached through the Host table.
#include "platform/posix_layer.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_calls.h"

uint16_t DefaultOpenMode = 0;

namespace {

constexpr int StandardOutput = 1;

// Console output collected while standard output is not a terminal. Fixed, so
// that the console path allocates nothing: the fault handlers end the run
// through the end hook, and the termination report writes here.
constexpr size_t ConsoleBufferSize = 4096;

// True when standard output is a terminal: every console write goes out at
// once. Until StartPlatform decides, output is collected.
bool consoleIsTerminal = false;

// The collected console bytes; the first consoleHeld of them are meaningful.
char consoleBuffer[ConsoleBufferSize];
size_t consoleHeld = 0;

// Every block GetMemoryBlock has handed out and ReleaseMemoryBlock has not yet
// taken back, in no particular order. One pointer per block keeps it small;
// appending is amortised O(1), and the rare release searches it.
std::vector<void*> liveBlocks;

// The last date the real localtime_r gave, and the second it was asked for.
struct DateConversion {
  bool made;
  time_t second;
  PlatformDate date;
};
DateConversion lastConversion = {false, 0, {0, 0}};

// True when the directory part of `path` (everything before its last slash;
// the current directory when it has none) exists as a directory.
bool DirectoryPartExists(const char* path) {
  std::string_view name(path);
  size_t slash = name.rfind('/');
  std::string directory = slash == std::string_view::npos ? std::string(".")
                          : slash == 0                    ? std::string("/")
                                                          : std::string(name.substr(0, slash));
  struct stat status;
  return Host.stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

HostFailure ClassifyHostError(int error, const char* path) {
  switch (error) {
    case ENOENT:
      return path == nullptr || DirectoryPartExists(path) ? HostFailure::FileNotFound
                                                          : HostFailure::PathNotFound;
    case ENOTDIR:
    case ELOOP:
      return HostFailure::PathNotFound;
    case ENAMETOOLONG:
      return HostFailure::NameTooLong;
    case EMFILE:
    case ENFILE:
      return HostFailure::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return HostFailure::AccessDenied;
    case EBADF:
      return HostFailure::BadHandle;
    case EROFS:
      return HostFailure::ReadOnlyMedium;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return HostFailure::NoDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return HostFailure::WriteIncomplete;
    case EPIPE:
      return HostFailure::BrokenPipe;
    default:
      return HostFailure::Other;
  }
}

// Opens `file` with the access bits of `mode` and positions it at 0. Returns
// 0, or the errno of the failure; a directory is refused as EISDIR.
int TryOpen(PlatformFile& file, uint16_t mode) {
  // The tool only ever uses the access values 0 (read only) and 2 (read and
  // write). Nothing is ever created or truncated.
  int access = (mode & 7) == 2 ? O_RDWR : O_RDONLY;
  // An open can wait (a FIFO until a writer comes): a keyboard break then
  // ends the run, and any other interruption asks again.
  int handle;
  while ((handle = Host.open(file.name.c_str(), access | O_CLOEXEC)) < 0 && errno == EINTR) {
    CheckKeyboardBreak();
  }
  if (handle < 0) return errno;
  struct stat status;
  int error = 0;
  if (Host.fstat(handle, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  }
  if (error != 0) {
    Host.close(handle);
    return error;
  }
  file.handle = handle;
  file.position = 0;
  file.regular = S_ISREG(status.st_mode);
  file.sizeAtOpen = file.regular ? static_cast<uint64_t>(status.st_size) : 0;
  return 0;
}

// Reads until `count` bytes or end of file, over partial reads and EINTR, and
// advances the position. A read error ends the run.
size_t ReadUntilCountOrEnd(PlatformFile& file, void* buffer, size_t count) {
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t got = Host.read(file.handle, bytes + done, count - done);
    if (got < 0) {
      // A read can wait (a pipe with nothing in it): a keyboard break then
      // ends the run; a read leaves nothing half-done.
      if (errno == EINTR) {
        CheckKeyboardBreak();
        continue;
      }
      FailRun(HostErrorNumber(errno, nullptr));
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    file.position += static_cast<uint64_t>(got);
  }
  return done;
}

// Writes all `count` bytes to `handle`, over partial writes and EINTR. Returns
// 0, or the number of a write that failed or took no bytes. Safe in a signal
// handler.
ErrorNumber WriteAll(int handle, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = Host.write(handle, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return HostErrorNumber(errno, nullptr);
    }
    if (written == 0) return PersonalityErrorNumber(HostFailure::WriteIncomplete);
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

// Writes out the collected console bytes. They are dropped first, so that
// after a failure the report's own writes start clean.
ErrorNumber WriteOutConsole() {
  size_t held = consoleHeld;
  consoleHeld = 0;
  return WriteAll(StandardOutput, consoleBuffer, held);
}

void WriteOutConsoleOrFail() {
  ErrorNumber error = WriteOutConsole();
  if (error != 0) FailRun(error);
}

// Adds `text` to the console buffer, writing out what is held first when it
// would not fit; a text longer than the whole buffer is written directly.
void PutConsole(std::string_view text) {
  if (text.size() > ConsoleBufferSize - consoleHeld) {
    WriteOutConsoleOrFail();
    if (text.size() > ConsoleBufferSize) {
      ErrorNumber error = WriteAll(StandardOutput, text.data(), text.size());
      if (error != 0) FailRun(error);
      return;
    }
  }
  if (text.empty()) return;
  std::memcpy(consoleBuffer + consoleHeld, text.data(), text.size());
  consoleHeld += text.size();
}

void OnDivisionFault(int) {
  FailRun(ErrorDivisionByZero);
}

}  // namespace

ErrorNumber HostErrorNumber(int error, const char* path) {
  return PersonalityErrorNumber(ClassifyHostError(error, path));
}

void OpenWithMode(PlatformFile& file, uint16_t mode) {
  int error = TryOpen(file, mode);
  if (error != 0) FailRun(HostErrorNumber(error, file.name.c_str()));
}

void InstallSignalHandler(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void StartPlatform() {
  consoleIsTerminal = isatty(StandardOutput) == 1;
  // A closed output pipe is then a write error, not the end of the process.
  InstallSignalHandler(SIGPIPE, SIG_IGN);
  InstallSignalHandler(SIGFPE, OnDivisionFault);
  InstallPersonalityHandlers();
}

std::vector<std::string> GetCommandWords(int argc, char** argv) {
  CheckKeyboardBreak();
  std::string text;
  for (int i = 1; i < argc; ++i) {
    text += ' ';
    text += argv[i];
  }
  return SplitCommandWords(text);
}

void BindFile(PlatformFile& file, const std::string& name) {
  CheckKeyboardBreak();
  file.name = name;
  file.handle = -1;
  file.position = 0;
}

void OpenShared(PlatformFile& file) {
  CheckKeyboardBreak();
  // Both attempts ask for reading only, in brel-2 too: asking for write access
  // as well would refuse a language file or a log that may only be read. This host
  // has no share modes, so the second attempt asks what the first did; it
  // still succeeds where the first failed for a passing reason.
  DefaultOpenMode = 0x40;
  if (TryOpen(file, DefaultOpenMode) == 0) return;
  DefaultOpenMode = 0x00;
  OpenWithMode(file, DefaultOpenMode);
}

void OpenTextForReading(PlatformFile& file) {
  CheckKeyboardBreak();
  OpenWithMode(file, DefaultOpenMode);
}

size_t ReadBlock(PlatformFile& file, void* buffer, size_t count) {
  CheckKeyboardBreak();
  return ReadUntilCountOrEnd(file, buffer, count);
}

PositionedRead ReadBlockAt(const PlatformFile& file, uint64_t position, void* buffer,
                           size_t count) {
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (KeyboardBreakPending()) return {0, 0, true};
    const ssize_t got =
        Host.pread(file.handle, bytes + done, count - done, static_cast<off_t>(position + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return {0, HostErrorNumber(errno, nullptr), false};
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return {done, 0, false};
}

unsigned UsableProcessorCount() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  const int count = CPU_COUNT(&usable);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

void ReadExact(PlatformFile& file, void* buffer, size_t count) {
  CheckKeyboardBreak();
  if (ReadUntilCountOrEnd(file, buffer, count) < count) FailRun(ErrorDiskRead);
}

void WriteExact(PlatformFile& file, const void* buffer, size_t count) {
  CheckKeyboardBreak();
  ErrorNumber error = WriteAll(file.handle, static_cast<const char*>(buffer), count);
  if (error != 0) FailRun(error);
  file.position += count;
}

void MoveFilePosition(PlatformFile& file, uint64_t position) {
  CheckKeyboardBreak();
  off_t moved = Host.lseek(file.handle, static_cast<off_t>(position), SEEK_SET);
  if (moved < 0) FailRun(HostErrorNumber(errno, nullptr));
  file.position = static_cast<uint64_t>(moved);
}

uint64_t FilePosition(const PlatformFile& file) {
  CheckKeyboardBreak();
  return file.position;
}

uint64_t FileSize(PlatformFile& file) {
  CheckKeyboardBreak();
  struct stat status;
  if (Host.fstat(file.handle, &status) != 0) FailRun(HostErrorNumber(errno, nullptr));
  return static_cast<uint64_t>(status.st_size);
}

void CloseFile(PlatformFile& file) {
  CheckKeyboardBreak();
  int handle = file.handle;
  file.handle = -1;
  if (Host.close(handle) != 0) FailRun(HostErrorNumber(errno, nullptr));
}

// The console writes do not look for a keyboard break: the termination report
// writes through them, and a break pending then must not end the run a second
// time. A break during the run is seen by the next file, memory or date call.
void WriteConsoleLine(std::string_view text) {
  PutConsole(text);
  PutConsole("\r\n");
  if (consoleIsTerminal) WriteOutConsoleOrFail();
}

void WriteConsoleText(std::string_view text) {
  PutConsole(text);
  if (consoleIsTerminal) WriteOutConsoleOrFail();
}

// The clock is read on every call. Its conversion to a local date is reused
// while the clock gives the same second, as the log scan asks for the date
// once per opening and closing line and the conversion costs far more than the
// rest of such a line: localtime_r gives the same date for the same second
// all through the run (the zone is read once per process). A conversion that
// fails is not remembered.
bool TellCurrentDate(PlatformDate& date) {
  time_t now = Host.time(nullptr);
  if (now == static_cast<time_t>(-1)) return false;
  if (lastConversion.made && lastConversion.second == now) {
    date = lastConversion.date;
    return true;
  }
  struct tm local;
  if (Host.localtime_r(&now, &local) == nullptr) return false;
  date = {static_cast<uint16_t>(static_cast<unsigned>(local.tm_year) + 1900u),
          static_cast<uint16_t>(local.tm_mon + 1)};
  lastConversion = {true, now, date};
  return true;
}

PlatformDate GetCurrentDate() {
  CheckKeyboardBreak();
  PlatformDate date;
  if (!TellCurrentDate(date)) return DateWhenHostCannotTell();
  return date;
}

void* GetMemoryBlock(size_t size) {
  CheckKeyboardBreak();
  // malloc(0) may give null; a block of 0 bytes is still a block to hand out.
  void* block = Host.malloc(size == 0 ? 1 : size);
  if (block == nullptr) FailRun(ErrorHeapOverflow);
  try {
    liveBlocks.push_back(block);
  } catch (const std::bad_alloc&) {
    FailRun(ErrorHeapOverflow);
  }
  return block;
}

void ReleaseMemoryBlock(void* block) {
  CheckKeyboardBreak();
  auto found = std::find(liveBlocks.rbegin(), liveBlocks.rend(), block);
  if (found == liveBlocks.rend()) FailRun(ErrorInvalidPointer);
  *found = liveBlocks.back();
  liveBlocks.pop_back();
  Host.free(block);
}

void EndProcess(ErrorNumber number) {
  ErrorNumber error = WriteOutConsole();
  if (error != 0) EndProcessLastResort(error);
  _exit(ExitStatusOf(number));
}
