// The platform layer's host part over POSIX: what Linux gives each
// personality. The divisions, each its state, its helpers and its routines
// together under a banner, in the order of platform/win32_layer.cc:
//
//   host errors         errno classed as the personality's failures
//   opens               opens that never create and refuse a directory; the
//                       history's open with its checks and its locks; close
//   transfers           reads and writes that loop until their count, the
//                       flush, positions kept by the layer, the processors
//   console             collected or direct console output, and writes that
//                       stop waiting at the end
//   signals and break   the ending signals, the guarded writes, the keyboard
//                       break and the faults
//   date                the local date and its cache, a fixed clock
//   memory              the host heap's two calls (the blocks: memory_blocks.cc)
//   start and end       the process's set-up, its command text, its end
//
// Every file, clock and memory routine is reached through the Host table
// (platform/posix_host_calls.h); the process set-up (standard descriptors,
// signals, limits) and the console's switch to writes that do not wait call
// the host directly.
#include "platform/posix_layer.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_words.h"
#include "platform/host_end.h"
#include "platform/posix_host_calls.h"

uint16_t DefaultOpenMode = 0;

namespace {

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;
constexpr int StandardError = 2;

// 1 while a file write or a change of the console bytes is under way (a
// guarded write, below): an ending signal that comes then is noted in
// deferredSignal and taken when the write has returned.
volatile sig_atomic_t writeUnderWay = 0;
volatile sig_atomic_t deferredSignal = 0;

// Helpers that one division takes from a later one.
ErrorNumber WriteAll(int handle, const char* bytes, size_t count);
bool DropStandardStreamsThatAre(const struct stat& status);
void BeginGuardedWrite();
void EndGuardedWrite();
void InstallSignalHandler(int signal, void (*handler)(int));

}  // namespace

// ============================================================================
// Host errors
// errno classed as the failures the personalities number.
// ============================================================================

namespace {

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

}  // namespace

ErrorNumber HostErrorNumber(int error, const char* path) {
  return PersonalityErrorNumber(ClassifyHostError(error, path));
}

// ============================================================================
// Opens
// Opens of existing files only, never created or truncated; a directory
// refused; the files read this run noted, so that the history is none of them;
// the history's open with its checks and its two locks; close.
// ============================================================================

namespace {

// A file this run has opened for reading: its identity, its handle while it
// is open (-1 once closed) and its name.
struct ReadFile {
  dev_t device;
  ino_t inode;
  intptr_t handle;
  std::string name;
};

// brel-inspect's host (RestrictHostToReading): an open that asks to write,
// create, truncate or append is refused as access denied before the host
// sees it.
int OpenForReadingOnly(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0) {
    errno = EACCES;
    return -1;
  }
  return RealHostCalls.open(path, flags);
}

// brel-inspect's host: no file, and not the console either, is ever written
// through the layer.
ssize_t RefuseWrite(int, const void*, size_t) {
  errno = EBADF;
  return -1;
}

// Every file opened for reading, one entry per file: the history file must
// be none of them.
std::vector<ReadFile> readFiles;

// The host's access for the access bits of `mode`: the tool only ever uses 0
// (read only) and 2 (read and write). Nothing is ever created or truncated.
int AccessOf(uint16_t mode) {
  return (mode & 7) == 2 ? O_RDWR : O_RDONLY;
}

// Opens `name` with `flags`. An open can wait (a FIFO until a writer comes):
// a keyboard break then ends the run, and any other interruption asks again.
// Returns the handle, or -1 with errno set.
int OpenHandle(const char* name, int flags) {
  int handle;
  BeginBreakableWait();
  do {
    handle = Host.open(name, flags);
  } while (handle < 0 && errno == EINTR);
  EndBreakableWait();
  return handle;
}

void NoteReadFile(const PlatformFile& file, const struct stat& status) {
  for (ReadFile& read : readFiles) {
    if (read.device == status.st_dev && read.inode == status.st_ino) {
      read.handle = file.handle;
      read.name = file.name;
      return;
    }
  }
  readFiles.push_back({status.st_dev, status.st_ino, file.handle, file.name});
}

// True when `status` is a file this run has opened for reading: one still
// open, or a closed one that its name still names (once a file is closed and
// removed, its number can go to a new file). Sets `readName` to the name it
// was last opened by.
bool IsFileReadThisRun(const struct stat& status, std::string& readName) {
  for (const ReadFile& read : readFiles) {
    if (read.device != status.st_dev || read.inode != status.st_ino) continue;
    struct stat named;
    if (read.handle >= 0 || (Host.stat(read.name.c_str(), &named) == 0 &&
                             named.st_dev == read.device && named.st_ino == read.inode)) {
      readName = read.name;
      return true;
    }
  }
  return false;
}

// The history file must be a regular file, and not the log or the language
// file under another name or the same one.
UpdateRefusal RefusalOf(const struct stat& status, std::string& readName) {
  if (!S_ISREG(status.st_mode)) return UpdateRefusal::NotRegularFile;
  if (IsFileReadThisRun(status, readName)) return UpdateRefusal::FileReadThisRun;
  return UpdateRefusal::None;
}

// The lock the history open waits for: an exclusive lock on the whole file.
struct flock WholeFileWriteLock() {
  struct flock whole;
  std::memset(&whole, 0, sizeof whole);
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return whole;
}

// Opens `file` with the access bits of `mode` and positions it at 0. Returns
// 0, or the errno of the failure; a directory is refused as EISDIR. A file
// opened for reading is noted as read by this run.
int TryOpen(PlatformFile& file, uint16_t mode) {
  int access = AccessOf(mode);
  int handle = OpenHandle(file.name.c_str(), access | O_CLOEXEC);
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
  if (access == O_RDONLY) NoteReadFile(file, status);
  return 0;
}

// True for the errors of a file system that cannot take a lock of the kind
// asked for.
bool CannotLock(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

// The two kinds of whole-file lock Linux programs take.
enum class LockKind {
  OpenFileDescription,  // fcntl(F_OFD_SETLK), which POSIX record locks see too
  Flock,                // flock(), the kind flock(1) takes
};

// What a lock of `kind` is called in messages.
const char* LockText(LockKind kind) {
  return kind == LockKind::Flock ? "a flock() lock" : "an fcntl() lock";
}

// The longest a run waits for a lock held elsewhere before it says so, in
// steps of LockPollStep.
constexpr int LockPollSteps = 20;
constexpr long LockPollStep = 50'000'000;  // nanoseconds

// The descriptors looked at for one the run inherited on the history.
constexpr int InheritedDescriptorLimit = 1024;

// Takes the exclusive lock of `kind` on the whole of `handle`, waiting for it
// or not: 0, or the errno of the failure (EAGAIN where it would wait). A
// keyboard break ends the run, also one that comes just before the call.
int TakeLock(int handle, LockKind kind, bool wait) {
  struct flock whole = WholeFileWriteLock();
  int result;
  BeginBreakableWait();
  do {
    result = kind == LockKind::Flock ? Host.flock(handle, wait ? LOCK_EX : LOCK_EX | LOCK_NB)
                                     : Host.lock(handle, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole);
  } while (result != 0 && errno == EINTR);
  EndBreakableWait();
  return result == 0 ? 0 : errno;
}

// The whole of the small file `path` (a file of /proc), or false when it
// cannot be read.
bool ReadSmallFile(const char* path, std::string& bytes) {
  const int handle = Host.open(path, O_RDONLY | O_CLOEXEC);
  if (handle < 0) return false;
  bytes.clear();
  char piece[4096];
  ssize_t got;
  while ((got = Host.read(handle, piece, sizeof piece)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) bytes.append(piece, static_cast<size_t>(got));
  }
  Host.close(handle);
  return got == 0;
}

// The process id of a flock() lock granted on the file `status` describes,
// as the kernel's lock list (/proc/locks, or an fdinfo's "lock:" lines)
// shows it: 0 when `list` shows none; a lock only waited for ("->") is none.
long FlockHolderIn(std::string_view list, const struct stat& status) {
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string_view::npos) end = list.size();
    const std::string line(list.substr(at, end - at));
    at = end + 1;
    char kind[16];
    long pid;
    unsigned deviceMajor, deviceMinor;
    unsigned long inode;
    const size_t start = line.find(": ");
    if (start == std::string::npos ||
        std::sscanf(line.c_str() + start + 2, "%15s %*s %*s %ld %x:%x:%lu", kind, &pid,
                    &deviceMajor, &deviceMinor, &inode) != 5) {
      continue;
    }
    if (std::strcmp(kind, "FLOCK") == 0 && deviceMajor == major(status.st_dev) &&
        deviceMinor == minor(status.st_dev) && inode == status.st_ino) {
      return pid > 0 ? pid : -1;
    }
  }
  return 0;
}

// True when the open file description of `fd` itself holds a lock of `kind`
// on the file `status` describes. For a flock() lock, where the kernel's
// fdinfo cannot be read (no /proc) and `mayTakeLock` allows it, a lock that
// the description takes without waiting tells instead: it holds the lock
// already, or nobody did, and then it holds it now.
bool DescriptionHoldsLock(int fd, LockKind kind, const struct stat& status, bool mayTakeLock) {
  if (kind == LockKind::OpenFileDescription) {
    // Its own lock never conflicts with it: only a stranger's shows.
    struct flock probe = WholeFileWriteLock();
    return Host.lock(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
  }
  std::string info;
  if (ReadSmallFile(("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), info)) {
    return FlockHolderIn(info, status) != 0;
  }
  return mayTakeLock && TakeLock(fd, LockKind::Flock, false) == 0;
}

// True when a descriptor the run inherited on the same file as `file` holds
// the lock of `kind` on it: the run's caller holds it for the run (flock(1)
// without -o, `exec 9<>h; flock 9`), and the run must not wait for it.
// Descriptors below InheritedDescriptorLimit are looked at.
bool LockHeldForTheRun(const PlatformFile& file, LockKind kind, bool mayTakeLock) {
  struct stat history;
  if (Host.fstat(file.handle, &history) != 0) return false;
  for (int fd = 0; fd < InheritedDescriptorLimit; ++fd) {
    struct stat other;
    if (fd != file.handle && Host.fstat(fd, &other) == 0 && other.st_dev == history.st_dev &&
        other.st_ino == history.st_ino && DescriptionHoldsLock(fd, kind, history, mayTakeLock)) {
      return true;
    }
  }
  return false;
}

// The holder of a lock of `kind` that another open file has on `file`:
// held false when there is none; pid 0 where the host does not tell it (an
// open-file-description lock has no process). known false when the host
// cannot tell whether there is one (flock() without /proc/locks).
struct LockHolder {
  bool known = true;
  bool held = false;
  long pid = 0;
};
LockHolder HolderOf(const PlatformFile& file, LockKind kind) {
  LockHolder holder;
  if (kind == LockKind::OpenFileDescription) {
    struct flock probe = WholeFileWriteLock();
    if (Host.lock(file.handle, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
      holder.held = true;
      holder.pid = probe.l_pid > 0 ? probe.l_pid : 0;
    }
    return holder;
  }
  struct stat status;
  std::string locks;
  if (Host.fstat(file.handle, &status) != 0 || !ReadSmallFile("/proc/locks", locks)) {
    holder.known = false;
    return holder;
  }
  const long pid = FlockHolderIn(locks, status);
  holder.held = pid != 0;
  holder.pid = pid > 0 ? pid : 0;
  return holder;
}

// Sleeps for one step of the short wait for a lock; a keyboard break ends
// the run.
void SleepOneLockStep() {
  const struct timespec step = {0, LockPollStep};
  BeginBreakableWait();
  Host.nanosleep(&step, nullptr);
  EndBreakableWait();
}

// On standard error: what the run waits for, once it has waited a moment.
void SayWhatTheRunWaitsFor(const PlatformFile& file, LockKind kind) {
  const LockHolder holder = HolderOf(file, kind);
  const std::string who =
      holder.pid > 0 ? "process " + std::to_string(holder.pid) : std::string("another process");
  const std::string line =
      "Waiting for " + file.name + ": " + who + " holds " + LockText(kind) + " on it\r\n";
  WriteAll(StandardError, line.data(), line.size());
}

// Takes the exclusive lock of `kind` on the whole of `file`, as LockWholeFile
// says: 0, or the errno of the failure.
int LockWholeFileOfKind(const PlatformFile& file, LockKind kind) {
  int error = TakeLock(file.handle, kind, false);
  if (error != EAGAIN) return error;
  if (LockHeldForTheRun(file, kind, true)) {
    // Unless the caller has just let it go, the lock is the caller's.
    error = TakeLock(file.handle, kind, false);
    return error == EAGAIN ? 0 : error;
  }
  for (int step = 0; step < LockPollSteps && error == EAGAIN; ++step) {
    SleepOneLockStep();
    error = TakeLock(file.handle, kind, false);
  }
  if (error != EAGAIN) return error;
  SayWhatTheRunWaitsFor(file, kind);
  return TakeLock(file.handle, kind, true);
}

// Takes an exclusive lock on the whole of `file` of each kind that Linux
// programs take, both held by its open file description and so until the
// process ends: first the open-file-description record lock, then the
// flock() lock. Every run takes them in this order, so two runs never wait
// for each other the wrong way round. A lock of a kind that a descriptor the
// run inherited on the file holds is the run's own: its caller holds it for
// the run. A lock held elsewhere is waited for; after a moment the run says
// on standard error what it waits for. A keyboard break ends the wait; a
// file system that cannot take a kind leaves the file without it.
void LockWholeFile(const PlatformFile& file) {
  int error = LockWholeFileOfKind(file, LockKind::OpenFileDescription);
  if (error == 0 || CannotLock(error)) error = LockWholeFileOfKind(file, LockKind::Flock);
  if (error == 0 || CannotLock(error)) return;
  FailRun(HostErrorNumber(error, nullptr));
}

}  // namespace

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

void OpenWithMode(PlatformFile& file, uint16_t mode) {
  int error = TryOpen(file, mode);
  if (error != 0) FailRun(HostErrorNumber(error, file.name.c_str()));
}

void OpenForUpdateWithMode(PlatformFile& file, uint16_t mode) {
  const char* name = file.name.c_str();
  const ErrorNumber refused = PersonalityErrorNumber(HostFailure::AccessDenied);
  // The name is looked at before the open, so that a FIFO, socket or device
  // is not even opened: such an open can wait (a FIFO) or act (a device).
  std::string readName;
  if (RefusalBeforeUpdate(file.name, readName) != UpdateRefusal::None) FailRun(refused);
  int handle = OpenHandle(name, AccessOf(mode) | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) FailRun(HostErrorNumber(errno, name));
  // What was opened is looked at again: the name may name another file now.
  ErrorNumber error = 0;
  struct stat status;
  if (Host.fstat(handle, &status) != 0) {
    error = HostErrorNumber(errno, nullptr);
  } else if (RefusalOf(status, readName) != UpdateRefusal::None ||
             DropStandardStreamsThatAre(status)) {
    error = refused;
  }
  if (error != 0) {
    Host.close(handle);
    FailRun(error);
  }
  file.handle = handle;
  file.position = 0;
  LockWholeFile(file);
}

UpdateRefusal RefusalBeforeUpdate(const std::string& name, std::string& readName) {
  CheckKeyboardBreak();
  struct stat status;
  if (Host.stat(name.c_str(), &status) != 0) FailRun(HostErrorNumber(errno, name.c_str()));
  return RefusalOf(status, readName);
}

UpdateLockState UpdateLockStateOf(const PlatformFile& file) {
  CheckKeyboardBreak();
  UpdateLockState state;
  for (LockKind kind : {LockKind::OpenFileDescription, LockKind::Flock}) {
    const LockHolder holder = HolderOf(file, kind);
    if (!holder.known) {
      state.unknown = LockText(kind);
    } else if (holder.held && !LockHeldForTheRun(file, kind, false)) {
      state.held = true;
      state.lock = LockText(kind);
      state.pid = holder.pid;
      return state;
    }
  }
  return state;
}

void NoteHistoryName(const std::string& name) {
  CheckKeyboardBreak();
  struct stat status;
  if (Host.stat(name.c_str(), &status) == 0) DropStandardStreamsThatAre(status);
}

void CloseFile(PlatformFile& file) {
  CheckKeyboardBreak();
  int handle = file.handle;
  file.handle = -1;
  for (ReadFile& read : readFiles) {
    if (read.handle == handle) read.handle = -1;
  }
  if (Host.close(handle) != 0) FailRun(HostErrorNumber(errno, nullptr));
}

void RestrictHostToReading() {
  Host.open = OpenForReadingOnly;
  Host.write = RefuseWrite;
}

ErrorNumber WriteAccessError(const std::string& name) {
  if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  return HostErrorNumber(errno, name.c_str());
}

// ============================================================================
// Transfers
// Reads and writes that loop over partial counts and EINTR until their
// count (or end of file), the flush to storage, the positions the layer
// keeps, the size, and the processors the split log pass may use.
// ============================================================================

namespace {

// The file-size limit (RLIMIT_FSIZE) the process started with. The host cuts
// a write short at the limit, possibly inside a record's offsets, so a write
// that would reach past it is not begun.
uint64_t fileSizeLimit = std::numeric_limits<uint64_t>::max();

// Reads until `count` bytes or end of file, over partial reads and EINTR, and
// advances the position. A read error ends the run.
size_t ReadUntilCountOrEnd(PlatformFile& file, void* buffer, size_t count) {
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // A read can wait (a pipe with nothing in it): a keyboard break then
    // ends the run; a read leaves nothing half-done.
    ssize_t got;
    BeginBreakableWait();
    do {
      got = Host.read(file.handle, bytes + done, count - done);
    } while (got < 0 && errno == EINTR);
    EndBreakableWait();
    if (got < 0) FailRun(HostErrorNumber(errno, nullptr));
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

}  // namespace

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

void ReadExact(PlatformFile& file, void* buffer, size_t count) {
  CheckKeyboardBreak();
  if (ReadUntilCountOrEnd(file, buffer, count) < count) FailRun(ErrorDiskRead);
}

// The write is guarded: an ending signal waits until all of it has gone to
// the host. One the file-size limit would cut is not begun.
void WriteExact(PlatformFile& file, const void* buffer, size_t count) {
  CheckKeyboardBreak();
  if (count != 0 && (count > fileSizeLimit || file.position > fileSizeLimit - count)) {
    FailRun(PersonalityErrorNumber(HostFailure::WriteIncomplete));
  }
  BeginGuardedWrite();
  ErrorNumber error = WriteAll(file.handle, static_cast<const char*>(buffer), count);
  EndGuardedWrite();
  if (error != 0) FailRun(error);
  file.position += count;
}

// Write-back can take long on a slow disk: a keyboard break ends the wait.
void FlushFile(PlatformFile& file) {
  CheckKeyboardBreak();
  int result;
  BeginBreakableWait();
  do {
    result = Host.fdatasync(file.handle);
  } while (result != 0 && errno == EINTR);
  EndBreakableWait();
  if (result != 0) FailRun(PersonalityErrorNumber(HostFailure::WriteIncomplete));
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

unsigned UsableProcessorCount() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  const int count = CPU_COUNT(&usable);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

// ============================================================================
// Console
// Standard output only: each line at once to a terminal, else collected in
// a fixed buffer and written at the end; nothing to a standard stream that is
// the history file; writes that stop waiting once the run must end.
// ============================================================================

namespace {

// Console output collected while standard output is not a terminal. Fixed, so
// that the console path allocates nothing: the fault handlers end the run
// through the end hook, and the termination report writes here.
constexpr size_t ConsoleBufferSize = 4096;

// True when standard output is a terminal: every console write goes out at
// once. Until StartPlatform decides, output is collected.
bool consoleIsTerminal = false;

// The console bytes collected and not yet all written: consoleBytes[0,
// consoleHeld), of which the first consoleSent have gone out. consoleBytes is
// consoleBuffer, or, while a text too long for it goes out by itself, that
// text. An ending signal's handler writes the rest, so these change only
// inside a guarded write (below).
char consoleBuffer[ConsoleBufferSize];
const char* consoleBytes = consoleBuffer;
size_t consoleHeld = 0;
size_t consoleSent = 0;

// Standard output or standard error as the process started, when it is a
// regular file: its identity, so that the history file is never one of them.
struct StandardStream {
  bool regular;
  dev_t device;
  ino_t inode;
};
StandardStream standardStreams[3];

// 1 once standard output is known to be the history file: console text is
// then dropped, never written.
volatile sig_atomic_t consoleDropped = 0;

// 1 once an ending signal or a keyboard break has come: from then on no
// console write waits (StopConsoleWaits), and consoleCut tells that bytes
// were dropped because the output could take no more without waiting.
volatile sig_atomic_t consoleWaitsStopped = 0;
bool consoleCut = false;

// How console writes avoid waiting once the waits have stopped, without
// changing the open file description standard output shares with the
// processes that started this one.
enum class ConsoleNoWait : sig_atomic_t {
  Plain,   // a write never waits: a regular file or a block device, or a
           // description of this process's own that does not wait
  Socket,  // each write is a send with MSG_DONTWAIT
  Timed,   // each write is cut short by a timer (no /proc to open another
           // description by)
};
volatile ConsoleNoWait consoleNoWait = ConsoleNoWait::Plain;

// The longest one console write may wait once the waits have stopped, where
// only a timer can bound it.
constexpr suseconds_t ConsoleWriteTimeLimit = 100'000;  // microseconds

// The timer's signal only interrupts a console write.
void OnConsoleTimer(int) {}

// One write of console bytes to standard output. Once the console's waits
// have stopped it does not wait: where it would, it fails with EAGAIN.
// Safe in a signal handler.
ssize_t WriteConsoleBytes(const char* bytes, size_t count) {
  if (consoleWaitsStopped == 0 || consoleNoWait == ConsoleNoWait::Plain) {
    return Host.write(StandardOutput, bytes, count);
  }
  if (consoleNoWait == ConsoleNoWait::Socket) {
    return send(StandardOutput, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  struct itimerval limit = {{0, 0}, {0, ConsoleWriteTimeLimit}};
  setitimer(ITIMER_REAL, &limit, nullptr);
  ssize_t written = Host.write(StandardOutput, bytes, count);
  const int error = errno;
  limit.it_value.tv_usec = 0;
  setitimer(ITIMER_REAL, &limit, nullptr);
  errno = written < 0 && error == EINTR ? EAGAIN : error;
  return written;
}

// Writes out the console bytes not yet written. An ending signal that comes
// meanwhile interrupts a write that waits; the bytes that write took are
// counted, and the signal then ends the process, writing the rest. Once a
// break has stopped the console's waits, what the output cannot take at once
// is dropped and consoleCut set. After a failure the bytes are dropped, so
// that the report's own writes start clean. Nothing is written while the
// console is dropped.
ErrorNumber WriteOutConsole() {
  ErrorNumber error = 0;
  BeginGuardedWrite();
  if (consoleDropped != 0) consoleSent = consoleHeld;
  while (consoleSent < consoleHeld && deferredSignal == 0) {
    ssize_t written = WriteConsoleBytes(consoleBytes + consoleSent, consoleHeld - consoleSent);
    if (written > 0) {
      consoleSent += static_cast<size_t>(written);
    } else if (written == 0) {
      error = PersonalityErrorNumber(HostFailure::WriteIncomplete);
      break;
    } else if (consoleWaitsStopped != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      consoleCut = true;
      break;
    } else if (errno != EINTR) {
      error = HostErrorNumber(errno, nullptr);
      break;
    }
  }
  if (deferredSignal == 0) {
    consoleBytes = consoleBuffer;
    consoleHeld = 0;
    consoleSent = 0;
  }
  EndGuardedWrite();
  return error;
}

void WriteOutConsoleOrFail() {
  ErrorNumber error = WriteOutConsole();
  if (error != 0) FailRun(error);
}

// Adds `text` to the console buffer, writing out what is held first when it
// would not fit; a text longer than the whole buffer is written by itself.
void PutConsole(std::string_view text) {
  if (text.size() > ConsoleBufferSize - consoleHeld) {
    WriteOutConsoleOrFail();
    if (text.size() > ConsoleBufferSize) {
      BeginGuardedWrite();
      consoleBytes = text.data();
      consoleHeld = text.size();
      EndGuardedWrite();
      WriteOutConsoleOrFail();
      return;
    }
  }
  if (text.empty()) return;
  BeginGuardedWrite();
  std::memcpy(consoleBuffer + consoleHeld, text.data(), text.size());
  consoleHeld += text.size();
  EndGuardedWrite();
}

// The standard stream `fd` as it is now, when it is a regular file.
StandardStream StandardStreamOf(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {false, 0, 0};
  return {true, status.st_dev, status.st_ino};
}

bool IsStandardStream(int fd, const struct stat& status) {
  const StandardStream& stream = standardStreams[fd];
  return stream.regular && stream.device == status.st_dev && stream.inode == status.st_ino;
}

// When `status` is a regular file that is standard output or standard error,
// drops the console text (or the last-resort line) that would go to it, and
// returns true.
bool DropStandardStreamsThatAre(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return false;
  const bool output = IsStandardStream(StandardOutput, status);
  const bool error = IsStandardStream(StandardError, status);
  if (output) consoleDropped = 1;
  if (error) DropLastResortLine();
  return output || error;
}

}  // namespace

void StopConsoleWaits() {
  if (consoleWaitsStopped != 0) return;
  // A regular file or a block device takes a write without waiting for a
  // reader, and a description of its own would write at another position.
  struct stat status;
  if (fstat(StandardOutput, &status) != 0 || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
    consoleWaitsStopped = 1;
    return;
  }
  // The description standard output shares with the processes that started
  // this one keeps its flags. A socket is written with sends that do not
  // wait; a pipe, FIFO or terminal gets a description of its own that does
  // not wait, or where none can be had (no /proc) writes that a timer cuts.
  if (S_ISSOCK(status.st_mode)) {
    consoleNoWait = ConsoleNoWait::Socket;
  } else {
    const int own = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      dup2(own, StandardOutput);
      close(own);
    } else {
      InstallSignalHandler(SIGALRM, OnConsoleTimer);
      consoleNoWait = ConsoleNoWait::Timed;
    }
  }
  consoleWaitsStopped = 1;
}

// The console writes do not look for a keyboard break: the termination report
// writes through them, and a break pending then must not end the run a second
// time. A break during the run is seen by the next file, memory or date call.
//
// A line that fits the buffer goes in with its CR LF under one guard, so an
// ending signal writes out whole lines only.
void WriteConsoleLine(std::string_view text) {
  constexpr std::string_view LineEnd = "\r\n";
  if (text.size() + LineEnd.size() <= ConsoleBufferSize - consoleHeld) {
    BeginGuardedWrite();
    std::memcpy(consoleBuffer + consoleHeld, text.data(), text.size());
    std::memcpy(consoleBuffer + consoleHeld + text.size(), LineEnd.data(), LineEnd.size());
    consoleHeld += text.size() + LineEnd.size();
    EndGuardedWrite();
  } else {
    PutConsole(text);
    PutConsole(LineEnd);
  }
  if (consoleIsTerminal) WriteOutConsoleOrFail();
}

void WriteConsoleText(std::string_view text) {
  PutConsole(text);
  if (consoleIsTerminal) WriteOutConsoleOrFail();
}

// ============================================================================
// Signals and break
// The ending signals (SIGHUP, SIGQUIT, SIGTERM, and SIGINT where it is
// the personality's ending signal), which wait for a file write and write the
// collected output first; the guarded writes; the keyboard break on SIGINT;
// the division and protection faults.
// ============================================================================

namespace {

// The signals InstallEndingSignal has installed; all the candidates are
// blocked while the handler of one runs.
constexpr int EndingSignalCandidates[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
sigset_t endingSignals;

// Ends the process of `signal`, as its default action does, once the console
// bytes not yet written have gone out as far as they go without waiting (a
// pipe nobody reads takes none). The ending signals stay blocked until then,
// so that a second one cannot end the process before its output: then only
// `signal` is given back its default action and let through, and the process
// ends of it, the first that came. Its callers have stopped the console's
// waits. Safe in a signal handler.
[[noreturn]] void EndOfSignal(int signal) {
  sigset_t blocked = endingSignals;
  sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  // Nothing is left to tell the user if a write fails or would wait.
  while (consoleDropped == 0 && consoleSent < consoleHeld) {
    const ssize_t written =
        WriteConsoleBytes(consoleBytes + consoleSent, consoleHeld - consoleSent);
    if (written < 0 && errno == EINTR && consoleNoWait != ConsoleNoWait::Timed) continue;
    if (written <= 0) break;
    consoleSent += static_cast<size_t>(written);
  }
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t first;
  sigemptyset(&first);
  sigaddset(&first, signal);
  sigprocmask(SIG_UNBLOCK, &first, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// A console write about to begin must not wait either, so the waits stop
// before the signal is deferred.
// Of several, the first that came decides the status.
void OnEndingSignal(int signal) {
  StopConsoleWaits();
  if (deferredSignal == 0) deferredSignal = signal;
  if (writeUnderWay != 0) return;
  EndOfSignal(deferredSignal);
}

// A guarded write: between these two calls an ending signal only notes
// itself, so a file write is never cut and the handler never sees the console
// bytes half-changed. The signal then ends the process when the guard ends.
void BeginGuardedWrite() {
  writeUnderWay = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void EndGuardedWrite() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  writeUnderWay = 0;
  if (deferredSignal != 0) EndOfSignal(deferredSignal);
}

void OnDivisionFault(int) {
  FailRun(ErrorDivisionByZero);
}

// Ctrl-C as the personality's keyboard break: the console's waits stop at
// once, so that the break ends the run also when its output waits for a
// reader.
void OnKeyboardBreak(int) {
  StopConsoleWaits();
  KeyboardBreakCame();
}

void OnProtectionFault(int) {
  FailRun(ErrorProtectionFault);
}

void InstallSignalHandler(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool SignalIgnoredAtStart(int signal) {
  struct sigaction action;
  return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

void InstallEndingSignal(int signal) {
  if (SignalIgnoredAtStart(signal)) return;
  sigaddset(&endingSignals, signal);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int candidate : EndingSignalCandidates) sigaddset(&action.sa_mask, candidate);
  sigaction(signal, &action, nullptr);
}

// The signals of the personality's rules. A break ignored at start (nohup, a
// script's background job) stays ignored: a Ctrl-C meant for the foreground
// does not stop this run.
void InstallPersonalitySignals() {
  switch (ThisPersonality.interrupt) {
    case InterruptRule::KeyboardBreak:
      if (!SignalIgnoredAtStart(SIGINT)) InstallSignalHandler(SIGINT, OnKeyboardBreak);
      break;
    case InterruptRule::EndingSignal:
      InstallEndingSignal(SIGINT);
      break;
    case InterruptRule::HostDefault:
      break;
  }
  if (ThisPersonality.reportsProtectionFaults) {
    InstallSignalHandler(SIGSEGV, OnProtectionFault);
    InstallSignalHandler(SIGBUS, OnProtectionFault);
  }
}

}  // namespace

// ============================================================================
// Date
// The local date (localtime_r of time), its conversion kept for the second.
// ============================================================================

namespace {

// The last date the real localtime_r gave, and the second it was asked for.
struct DateConversion {
  bool made;
  time_t second;
  PlatformDate date;
};
DateConversion lastConversion = {false, 0, {0, 0}};

}  // namespace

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

bool HostLocalDay(int& year, int& month, int& day) {
  time_t now = Host.time(nullptr);
  struct tm local;
  if (now == static_cast<time_t>(-1) || Host.localtime_r(&now, &local) == nullptr) return false;
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  return true;
}

// ============================================================================
// Memory
//
// The host heap's two calls, through the table; the blocks' bookkeeping and
// 203 for every allocation that fails are platform/memory_blocks.cc.
// ============================================================================

void* HostAllocate(size_t size) {
  return Host.malloc(size);
}

void HostRelease(void* block) {
  Host.free(block);
}

// ============================================================================
// Start and end
// The process's set-up before anything else, its command text, and its end:
// the collected output written, then the status; the end path's own two
// routines.
// ============================================================================

namespace {

// Opens /dev/null on each of the standard descriptors that is closed, 0 for
// reading and 1 and 2 for writing, so that no file the run opens takes one of
// their numbers and no console text reaches it. An open takes the lowest free
// number, and the lower standard ones are open by then.
void FillStandardDescriptors() {
  for (int fd : {StandardInput, StandardOutput, StandardError}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", (fd == StandardInput ? O_RDONLY : O_WRONLY)) < 0) {
      FailRun(HostErrorNumber(errno, nullptr));
    }
  }
}

}  // namespace

void StartPlatform() {
  FillStandardDescriptors();
  standardStreams[StandardOutput] = StandardStreamOf(StandardOutput);
  standardStreams[StandardError] = StandardStreamOf(StandardError);
  consoleIsTerminal = isatty(StandardOutput) == 1;
  EndRunWhenMemoryRunsOut();
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    fileSizeLimit = limit.rlim_cur;
  }
  // A closed output pipe is then a write error, and a write past the
  // file-size limit a short write, not the end of the process.
  InstallSignalHandler(SIGPIPE, SIG_IGN);
  InstallSignalHandler(SIGXFSZ, SIG_IGN);
  InstallSignalHandler(SIGFPE, OnDivisionFault);
  sigemptyset(&endingSignals);
  for (int signal : {SIGHUP, SIGQUIT, SIGTERM}) InstallEndingSignal(signal);
  InstallPersonalitySignals();
}

std::vector<std::string> GetCommandWords(int argc, char** argv) {
  CheckKeyboardBreak();
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return SplitCommandWords(FormCommandText(arguments));
}

// Only a keyboard break stops the console's waits and comes back here: when
// the output could not take the rest without waiting, the break has ended
// the run.
void EndProcess(ErrorNumber number) {
  ErrorNumber error = WriteOutConsole();
  if (consoleCut) _exit(ExitStatusOf(EndKeyboardBreak));
  if (error != 0) EndProcessLastResort(error);
  _exit(ExitStatusOf(number));
}

// Over partial writes and EINTR.
void WriteStandardErrorAtOnce(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = Host.write(StandardError, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

void ExitProcessAtOnce(int status) {
  _exit(status);
}
