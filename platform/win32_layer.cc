// The platform layer's host part over Win32: what Windows gives each
// personality. The divisions, each its state, its helpers and its routines
// together under a banner, in the order of platform/posix_layer.cc:
//
//   host errors         Win32 error codes classed as the personality's failures
//   opens               opens that never create and refuse a directory, the
//                       open modes' sharing bits as share flags; the history's
//                       open with its checks and its lock; close
//   transfers           reads and writes that loop until their count, each at
//                       the position the layer keeps; the flush; the processors
//   console             collected output, or on a console the text shown in
//                       any code page; writes that stop waiting at the end
//   signals and break   the console's events (Ctrl-C, Ctrl-Break, close,
//                       logoff, shutdown), the guarded writes and the faults
//   date                the local clock's date
//   memory              the host heap's two calls (the blocks: memory_blocks.cc)
//   start and end       the process's set-up, its command text, its end
//
// Every file, clock and memory routine is reached through the Host table
// (platform/win32_host_calls.h), and so is the registration of the console's
// event handler; the rest of the process set-up and the console's own calls
// go to the host directly. Names are UTF-8 inside the program and
// UTF-16 to the host. The console's event handler runs in a thread of its
// own, so what it shares with the run's thread is atomic.
#include "platform/win32_layer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_words.h"
#include "platform/host_end.h"
#include "platform/win32_host_calls.h"

uint16_t DefaultOpenMode = 0;

namespace {

// Which file a handle is open on: the volume and the file's 128-bit
// identifier on it (FileIdInfo).
struct FileIdentity {
  uint64_t volume;
  uint64_t low, high;
};

// The same file: the same identifier on the same volume. A volume of 0 is
// one the host could not tell, as Wine gives none for a handle the process
// was handed at its start (a redirection of its Linux caller); the
// identifier alone then decides.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.low == b.low && a.high == b.high &&
         (a.volume == b.volume || a.volume == 0 || b.volume == 0);
}

// The identity of the file `handle` is open on, or false with the host's
// error.
bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  FILE_ID_INFO id;
  if (!Host.fileInformationOfClass(handle, FileIdInfo, &id, sizeof id)) return false;
  uint64_t half[2];
  static_assert(sizeof half == sizeof id.FileId.Identifier);
  std::memcpy(half, id.FileId.Identifier, sizeof half);
  identity = {id.VolumeSerialNumber, half[0], half[1]};
  return true;
}

// 1 while a file write or a change of the console bytes is under way (a
// guarded write, below); the status of the first ending event, 0 while none
// has come; 1 once a thread has begun to end the process for one.
std::atomic<int> writeUnderWay = 0;
std::atomic<int> deferredEnding = 0;
std::atomic<int> endingTaken = 0;

// The name as the host takes it.
std::wstring WideName(std::string_view name) {
  std::wstring wide(name.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return wide;
}

// Helpers that one division takes from a later one.
ErrorNumber WriteAll(HANDLE handle, bool positioned, uint64_t position, const char* bytes,
                     size_t count);
bool DropStandardStreamsThatAre(const FileIdentity& identity);
void BeginGuardedWrite();
void EndGuardedWrite();
std::string OutputBytesOf(std::string_view text);

}  // namespace

// ============================================================================
// Host errors
//
// The Win32 error codes are the DOS error numbers; each is classed as the
// failure the personalities number.
// ============================================================================

namespace {

HostFailure ClassifyHostError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return HostFailure::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return HostFailure::PathNotFound;
    case ERROR_FILENAME_EXCED_RANGE:
      return HostFailure::NameTooLong;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostFailure::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_DELETE_PENDING:
      return HostFailure::AccessDenied;
    case ERROR_INVALID_HANDLE:
      return HostFailure::BadHandle;
    case ERROR_SHARING_VIOLATION:
      return HostFailure::SharingViolation;
    case ERROR_LOCK_VIOLATION:
      return HostFailure::LockViolation;
    case ERROR_WRITE_PROTECT:
      return HostFailure::ReadOnlyMedium;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
      return HostFailure::NoDevice;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return HostFailure::WriteIncomplete;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return HostFailure::BrokenPipe;
    default:
      return HostFailure::Other;
  }
}

}  // namespace

ErrorNumber HostErrorNumber(unsigned long error) {
  return PersonalityErrorNumber(ClassifyHostError(error));
}

// ============================================================================
// Opens
//
// Opens of existing files only (OPEN_EXISTING), never created or truncated,
// by names past MAX_PATH too; the sharing bits of the open mode as the share
// flags; a directory refused; the files read this run noted, so that the
// history is none of them; the history's open with its checks and its
// exclusive lock on the whole file; close.
// ============================================================================

std::wstring ExtendedLengthNameOf(std::wstring_view name, std::wstring_view fullPath) {
  constexpr std::wstring_view Extended = L"\\\\?\\";
  constexpr std::wstring_view Device = L"\\\\.\\";
  constexpr std::wstring_view Share = L"\\\\";
  if (fullPath.size() < MAX_PATH) return std::wstring(name);
  if (fullPath.size() >= 3 && fullPath[1] == L':' && fullPath[2] == L'\\') {
    return std::wstring(Extended).append(fullPath);
  }
  if (fullPath.starts_with(Share) && !fullPath.starts_with(Extended) &&
      !fullPath.starts_with(Device)) {
    return std::wstring(Extended).append(L"UNC\\").append(fullPath.substr(Share.size()));
  }
  return std::wstring(name);
}

std::wstring HostNameOf(std::string_view name) {
  const std::wstring wide = WideName(name);
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    // Too long for the buffer: `length` is the size it needs.
    full.resize(length);
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  return ExtendedLengthNameOf(wide, full);
}

namespace {

// A file this run has opened for reading: which file it is, its handle while
// it is open (-1 once closed) and its name.
struct ReadNote {
  FileIdentity identity;
  intptr_t handle;
  std::string name;
};

// Every file opened for reading, one entry per file: the history file must
// be none of them.
std::vector<ReadNote> readFiles;

// The longest a run waits for a lock held elsewhere before it says so, in
// steps of LockPollStep; it then goes on asking at the same pace.
constexpr int LockPollSteps = 20;
constexpr DWORD LockPollStep = 50;  // milliseconds

// The host's access for the access bits of `mode`: the tool only ever uses 0
// (read only) and 2 (read and write).
DWORD AccessOf(uint16_t mode) {
  return (mode & 7) == 2 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
}

// The share flags for the sharing bits of `mode`: what other openers of the
// file may do while this run has it open. Deny none (0x40) lets them read
// and write; compatibility (0x00), which Windows does not have, lets them
// read, as deny write (0x20) does.
DWORD ShareOf(uint16_t mode) {
  switch ((mode >> 4) & 7) {
    case 1:  // deny all
      return 0;
    case 3:  // deny read
      return FILE_SHARE_WRITE;
    case 4:  // deny none
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:  // compatibility, deny write
      return FILE_SHARE_READ;
  }
}

// The longest part of a name, between two separators, that a Windows file
// system takes: 255 UTF-16 units.
constexpr size_t LongestNamePart = 255;

// True when a part of `name` is longer than any file system takes, which
// the host itself reports in more than one way (or, under Wine, as a file
// not found).
bool HasTooLongPart(std::wstring_view name) {
  size_t part = 0;
  for (wchar_t unit : name) {
    part = unit == L'\\' || unit == L'/' ? 0 : part + 1;
    if (part > LongestNamePart) return true;
  }
  return false;
}

// Opens the existing file `name`. An open can wait (a pipe, a network
// share): a keyboard break then ends the run. Returns the handle, or
// INVALID_HANDLE_VALUE with the host's error set; a name with a part too
// long is ERROR_FILENAME_EXCED_RANGE.
HANDLE OpenHandle(const std::string& name, DWORD access, DWORD share, DWORD flags) {
  if (HasTooLongPart(WideName(name))) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring host = HostNameOf(name);
  BeginBreakableWait();
  HANDLE handle =
      Host.createFile(host.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  EndBreakableWait();
  return handle;
}

// What an open handle is: a regular (disk) file, a directory, its identity
// and size. False with the host's error when it cannot be told.
struct HandleLook {
  bool disk;
  bool directory;
  FileIdentity identity;
  uint64_t size;
};
bool LookAtHandle(HANDLE handle, HandleLook& look) {
  look = {Host.fileType(handle) == FILE_TYPE_DISK, false, {0, 0, 0}, 0};
  if (!look.disk) return true;
  BY_HANDLE_FILE_INFORMATION information;
  if (!Host.fileInformation(handle, &information) || !IdentityOf(handle, look.identity)) {
    return false;
  }
  look.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  look.size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return true;
}

// Looks at the file `name` names without reading or writing it: an open for
// no access, which any sharing allows and which opens a directory too.
// Returns 0, or the host's error.
DWORD LookAtName(const std::string& name, HandleLook& look) {
  HANDLE handle = OpenHandle(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = LookAtHandle(handle, look) ? 0 : GetLastError();
  Host.closeHandle(handle);
  return error;
}

void NoteReadFile(const PlatformFile& file, const FileIdentity& identity) {
  for (ReadNote& read : readFiles) {
    if (SameFile(read.identity, identity)) {
      read.handle = file.handle;
      read.name = file.name;
      return;
    }
  }
  readFiles.push_back({identity, file.handle, file.name});
}

// True when `identity` is a file this run has opened for reading: one still
// open, or a closed one that its name still names. Sets `readName` to the
// name it was last opened by.
bool IsFileReadThisRun(const FileIdentity& identity, std::string& readName) {
  for (const ReadNote& read : readFiles) {
    if (!SameFile(read.identity, identity)) continue;
    HandleLook named;
    if (read.handle != -1 ||
        (LookAtName(read.name, named) == 0 && named.disk && SameFile(named.identity, identity))) {
      readName = read.name;
      return true;
    }
  }
  return false;
}

// The history file must be a regular file, and not the log or the language
// file under another name or the same one.
UpdateRefusal RefusalOf(const HandleLook& look, std::string& readName) {
  if (!look.disk || look.directory) return UpdateRefusal::NotRegularFile;
  if (IsFileReadThisRun(look.identity, readName)) return UpdateRefusal::FileReadThisRun;
  return UpdateRefusal::None;
}

// Opens `file` with the access and sharing of `mode` and positions it at 0.
// Returns 0, or the host's error; a directory is refused as access denied. A
// file opened for reading is noted as read by this run.
DWORD TryOpen(PlatformFile& file, uint16_t mode) {
  HANDLE handle = OpenHandle(file.name, AccessOf(mode), ShareOf(mode), FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  HandleLook look;
  DWORD error = 0;
  if (!LookAtHandle(handle, look)) {
    error = GetLastError();
  } else if (look.directory) {
    error = ERROR_ACCESS_DENIED;
  }
  if (error != 0) {
    Host.closeHandle(handle);
    return error;
  }
  file.handle = reinterpret_cast<intptr_t>(handle);
  file.position = 0;
  file.regular = look.disk;
  file.sizeAtOpen = look.size;
  if ((mode & 7) != 2 && look.disk) NoteReadFile(file, look.identity);
  return 0;
}

HANDLE HandleOf(const PlatformFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

// Asks once for an exclusive lock on the whole of `file`, without waiting:
// 0, or the host's error (ERROR_LOCK_VIOLATION while another holds one).
DWORD TakeLock(const PlatformFile& file) {
  OVERLAPPED whole = {};
  if (Host.lockFile(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    MAXDWORD, MAXDWORD, &whole)) {
    return 0;
  }
  return GetLastError();
}

// True for the errors of a file system that cannot lock.
bool CannotLock(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// On standard error: what the run waits for, once it has waited a moment.
void SayWhatTheRunWaitsFor(const PlatformFile& file) {
  const std::string line = OutputBytesOf("Waiting for " + file.name +
                                         ": another process holds a LockFileEx() lock on it\r\n");
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), false, 0, line.data(), line.size());
}

// Takes an exclusive lock on the whole of `file`, held by its handle and so
// until the process ends: a second run on the same file waits for the first.
// The lock is asked for again every LockPollStep, a keyboard break taken
// between two asks; after a moment the run says on standard error what it
// waits for. A file system that cannot lock leaves the file without one.
void LockWholeFile(const PlatformFile& file) {
  for (int step = 0;; ++step) {
    const DWORD error = TakeLock(file);
    if (error == 0 || CannotLock(error)) return;
    if (error != ERROR_LOCK_VIOLATION) FailRun(HostErrorNumber(error));
    if (step == LockPollSteps) SayWhatTheRunWaitsFor(file);
    CheckKeyboardBreak();
    Host.sleep(LockPollStep);
  }
}

// brel-inspect's host (RestrictHostToReading): an open that asks for more
// than reading, or that could create or truncate, is refused as access
// denied before the host sees it.
HANDLE WINAPI CreateForReadingOnly(LPCWSTR name, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                   HANDLE model) {
  constexpr DWORD Writing =
      GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC;
  if ((access & Writing) != 0 || disposition != OPEN_EXISTING) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return RealHostCalls.createFile(name, access, share, security, disposition, flags, model);
}

// brel-inspect's host: no file, and not the console either, is ever written
// through the layer.
BOOL WINAPI RefuseWrite(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  if (written != nullptr) *written = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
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
  // Both attempts ask for reading only, in brel-2 too, as on every host. The
  // first lets other programs read and write the file meanwhile; the second
  // lets them only read it.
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
  const DWORD error = TryOpen(file, mode);
  if (error != 0) FailRun(HostErrorNumber(error));
}

void OpenForUpdateWithMode(PlatformFile& file, uint16_t mode) {
  const ErrorNumber refused = PersonalityErrorNumber(HostFailure::AccessDenied);
  // The name is looked at before the open, so that a device or a pipe is
  // not opened for reading and writing.
  std::string readName;
  if (RefusalBeforeUpdate(file.name, readName) != UpdateRefusal::None) FailRun(refused);
  HANDLE handle = OpenHandle(file.name, AccessOf(mode), ShareOf(mode), FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) FailRun(HostErrorNumber(GetLastError()));
  // What was opened is looked at again: the name may name another file now.
  ErrorNumber error = 0;
  HandleLook look;
  if (!LookAtHandle(handle, look)) {
    error = HostErrorNumber(GetLastError());
  } else if (RefusalOf(look, readName) != UpdateRefusal::None ||
             DropStandardStreamsThatAre(look.identity)) {
    error = refused;
  }
  if (error != 0) {
    Host.closeHandle(handle);
    FailRun(error);
  }
  file.handle = reinterpret_cast<intptr_t>(handle);
  file.position = 0;
  file.regular = true;
  file.sizeAtOpen = look.size;
  LockWholeFile(file);
}

UpdateRefusal RefusalBeforeUpdate(const std::string& name, std::string& readName) {
  CheckKeyboardBreak();
  HandleLook look;
  const DWORD error = LookAtName(name, look);
  if (error != 0) FailRun(HostErrorNumber(error));
  return RefusalOf(look, readName);
}

// Windows cannot tell of a lock without a lock: a shared lock on the whole
// file, asked for without waiting and let go at once, is refused while
// another handle holds the exclusive lock a run takes. It needs no write
// access, and keeps no other run from its lock but for that moment, in
// which the run would ask again a step later.
UpdateLockState UpdateLockStateOf(const PlatformFile& file) {
  CheckKeyboardBreak();
  UpdateLockState state;
  OVERLAPPED whole = {};
  if (Host.lockFile(HandleOf(file), LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    OVERLAPPED again = {};
    Host.unlockFile(HandleOf(file), 0, MAXDWORD, MAXDWORD, &again);
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    state.held = true;
    state.lock = "a LockFileEx() lock";
  }
  return state;
}

void NoteHistoryName(const std::string& name) {
  CheckKeyboardBreak();
  HandleLook look;
  if (LookAtName(name, look) == 0 && look.disk) DropStandardStreamsThatAre(look.identity);
}

void CloseFile(PlatformFile& file) {
  CheckKeyboardBreak();
  const intptr_t handle = file.handle;
  file.handle = -1;
  for (ReadNote& read : readFiles) {
    if (read.handle == handle) read.handle = -1;
  }
  if (!Host.closeHandle(reinterpret_cast<HANDLE>(handle))) FailRun(HostErrorNumber(GetLastError()));
}

void RestrictHostToReading() {
  Host.createFile = CreateForReadingOnly;
  Host.writeFile = RefuseWrite;
}

// An open for reading and writing that is closed at once changes nothing of
// the file; it meets what a run's open would (the read-only attribute, the
// access list, a write-protected medium, another program's sharing).
ErrorNumber WriteAccessError(const std::string& name) {
  const std::wstring host = HostNameOf(name);
  HANDLE handle = CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return HostErrorNumber(GetLastError());
  CloseHandle(handle);
  return 0;
}

// ============================================================================
// Transfers
//
// Reads and writes that loop over partial counts until their count (or end
// of file). A regular file is read and written at the position the layer
// keeps, given with every call, so that no call depends on the handle's own
// file pointer and threads may read one file at once; a pipe or a device is
// read as it comes. The flush to storage, the size, and the processors the
// split log pass may use.
// ============================================================================

namespace {

// The most bytes one call moves.
constexpr size_t MostPerCall = 1u << 30;

OVERLAPPED At(uint64_t position) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

// One read of up to `count` bytes, at `position` when `positioned`. Returns
// true with the count in `got` (0 at the end of the file or of a pipe whose
// writer has gone), or false with the host's error in `error`.
bool ReadOnce(HANDLE handle, bool positioned, uint64_t position, char* into, size_t count,
              DWORD& got, DWORD& error) {
  OVERLAPPED at = At(position);
  got = 0;
  if (Host.readFile(handle, into, static_cast<DWORD>(std::min(count, MostPerCall)), &got,
                    positioned ? &at : nullptr)) {
    return true;
  }
  error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
    got = 0;
    return true;
  }
  return false;
}

// Reads until `count` bytes or end of file and advances the position. A read
// error ends the run.
size_t ReadUntilCountOrEnd(PlatformFile& file, void* buffer, size_t count) {
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // A read can wait (a pipe with nothing in it): a keyboard break then
    // ends the run; a read leaves nothing half-done.
    DWORD got, error = 0;
    BeginBreakableWait();
    const bool read = ReadOnce(HandleOf(file), file.regular, file.position, bytes + done,
                               count - done, got, error);
    EndBreakableWait();
    if (!read) FailRun(HostErrorNumber(error));
    if (got == 0) break;
    done += got;
    file.position += got;
  }
  return done;
}

// Writes all `count` bytes to `handle`, at `position` when `positioned`, over
// partial writes. Returns 0, or the number of a write that failed or took no
// bytes.
ErrorNumber WriteAll(HANDLE handle, bool positioned, uint64_t position, const char* bytes,
                     size_t count) {
  while (count > 0) {
    OVERLAPPED at = At(position);
    DWORD written = 0;
    if (!Host.writeFile(handle, bytes, static_cast<DWORD>(std::min(count, MostPerCall)), &written,
                        positioned ? &at : nullptr)) {
      return HostErrorNumber(GetLastError());
    }
    if (written == 0) return PersonalityErrorNumber(HostFailure::WriteIncomplete);
    bytes += written;
    count -= written;
    position += written;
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
    DWORD got, error = 0;
    if (!ReadOnce(HandleOf(file), true, position + done, bytes + done, count - done, got, error)) {
      return {0, HostErrorNumber(error), false};
    }
    if (got == 0) break;
    done += got;
  }
  return {done, 0, false};
}

void ReadExact(PlatformFile& file, void* buffer, size_t count) {
  CheckKeyboardBreak();
  if (ReadUntilCountOrEnd(file, buffer, count) < count) FailRun(ErrorDiskRead);
}

// The write is guarded: an ending event waits until all of it has gone to
// the host.
void WriteExact(PlatformFile& file, const void* buffer, size_t count) {
  CheckKeyboardBreak();
  BeginGuardedWrite();
  const ErrorNumber error = WriteAll(HandleOf(file), file.regular, file.position,
                                     static_cast<const char*>(buffer), count);
  EndGuardedWrite();
  if (error != 0) FailRun(error);
  file.position += count;
}

// Write-back can take long on a slow disk: a keyboard break ends the wait.
void FlushFile(PlatformFile& file) {
  CheckKeyboardBreak();
  BeginBreakableWait();
  const BOOL flushed = Host.flushFile(HandleOf(file));
  EndBreakableWait();
  if (!flushed) FailRun(PersonalityErrorNumber(HostFailure::WriteIncomplete));
}

// The host's file pointer is moved too, so that a handle that cannot be
// positioned (a pipe) fails here as it does on other hosts.
void MoveFilePosition(PlatformFile& file, uint64_t position) {
  CheckKeyboardBreak();
  LARGE_INTEGER to, moved;
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!Host.setFilePointer(HandleOf(file), to, &moved, FILE_BEGIN)) {
    FailRun(HostErrorNumber(GetLastError()));
  }
  file.position = static_cast<uint64_t>(moved.QuadPart);
}

uint64_t FilePosition(const PlatformFile& file) {
  CheckKeyboardBreak();
  return file.position;
}

// A pipe or a device has no length: 0, as on other hosts.
uint64_t FileSize(PlatformFile& file) {
  CheckKeyboardBreak();
  HandleLook look;
  if (!LookAtHandle(HandleOf(file), look)) FailRun(HostErrorNumber(GetLastError()));
  return look.size;
}

// The processors of the process's affinity mask (`start /affinity` sets it),
// within its processor group.
unsigned UsableProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

// ============================================================================
// Console
//
// Standard output only. On a console each line goes out at once, shown as
// the PC code page 437 shows its bytes whatever the console's code page;
// otherwise the output is collected in a fixed buffer and its bytes written
// unchanged at the end, but for a name, written in the console's code page.
// Nothing goes to a standard stream that is the history file; once the run
// must end, writes that would wait are cut short.
// ============================================================================

namespace {

constexpr DWORD StandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// Console output collected while standard output is not a console. Fixed, so
// that the console path allocates nothing: the fault handlers end the run
// through the end hook, and the termination report writes here.
constexpr size_t ConsoleBufferSize = 4096;

// True when standard output is a console: every console write goes out at
// once. Until StartPlatform decides, output is collected.
bool consoleIsTerminal = false;

// The console bytes collected and not yet all written: consoleBytes[0,
// consoleHeld), of which the first consoleSent have gone out. consoleBytes is
// consoleBuffer, or, while a text too long for it goes out by itself, that
// text. The thread that ends the process for an ending event writes the
// rest, so these change only inside a guarded write.
char consoleBuffer[ConsoleBufferSize];
const char* consoleBytes = consoleBuffer;
size_t consoleHeld = 0;
size_t consoleSent = 0;

// Standard output or standard error as the process started, when it is a
// regular file: its identity, so that the history file is never one of them.
struct StandardStream {
  bool regular;
  FileIdentity identity;
};
StandardStream standardStreams[3];

// 1 once standard output is known to be the history file: console text is
// then dropped, never written.
std::atomic<int> consoleDropped = 0;

// 1 once an ending event or a keyboard break has come: from then on no
// console write waits longer than ConsoleWriteTimeLimit, and consoleCut tells
// that bytes were dropped because the output took no more in that time.
std::atomic<int> consoleWaitsStopped = 0;
bool consoleCut = false;
constexpr DWORD ConsoleWriteTimeLimit = 100;  // milliseconds

// The code page a name is written in to a file or a pipe: the console's,
// where the process has one, else the system's OEM code page, which a
// console gets by default.
UINT OutputCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetOEMCP();
}

// The length of the UTF-8 sequence at `at` in `text`, or 0 where none
// begins there: a lead byte 0xC2-0xF4 and its continuation bytes.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Console text as it goes to a file or a pipe: every byte unchanged, but
// each run of UTF-8 sequences (a name) in the output code page. Takes memory
// only for a text that holds such a name.
std::string OutputBytesOf(std::string_view text) {
  std::string bytes;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && Utf8SequenceAt(text, end) != 0) end += Utf8SequenceAt(text, end);
    if (end == at) {
      bytes += text[at++];
      continue;
    }
    const std::wstring wide = WideName(text.substr(at, end - at));
    const int length =
        WideCharToMultiByte(OutputCodePage(), 0, wide.data(), static_cast<int>(wide.size()),
                            nullptr, 0, nullptr, nullptr);
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(std::max(length, 0)));
    WideCharToMultiByte(OutputCodePage(), 0, wide.data(), static_cast<int>(wide.size()),
                        bytes.data() + start, length, nullptr, nullptr);
    at = end;
  }
  return bytes;
}

bool HoldsName(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (Utf8SequenceAt(text, at) != 0) return true;
  }
  return false;
}

// A write that may not wait: the thread that makes it, and what it is to
// write and wrote.
struct BoundedWrite {
  HANDLE handle;
  const char* bytes;
  DWORD count;
  DWORD written;
  BOOL done;
};

DWORD WINAPI MakeBoundedWrite(LPVOID parameter) {
  BoundedWrite& write = *static_cast<BoundedWrite*>(parameter);
  write.done = Host.writeFile(write.handle, write.bytes, write.count, &write.written, nullptr);
  return 0;
}

// One write of console bytes to standard output: on a console as text shown
// right, else the bytes. Once the console's waits have stopped it waits at
// most ConsoleWriteTimeLimit, then gives -1 with ERROR_TIMEOUT (the writing
// thread is left blocked; the process ends soon after). Returns the count
// written, or -1 with the host's error.
long WriteConsoleBytes(const char* bytes, size_t count) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const DWORD asked = static_cast<DWORD>(std::min(count, MostPerCall));
  if (consoleIsTerminal) {
    const std::wstring text = DisplayTextOf(std::string_view(bytes, asked));
    DWORD shown = 0;
    if (!WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &shown, nullptr)) {
      return -1;
    }
    return static_cast<long>(asked);
  }
  DWORD written = 0;
  if (consoleWaitsStopped == 0 || Host.fileType(output) == FILE_TYPE_DISK) {
    if (!Host.writeFile(output, bytes, asked, &written, nullptr)) return -1;
    return static_cast<long>(written);
  }
  static BoundedWrite write;
  write = {output, bytes, asked, 0, FALSE};
  HANDLE thread = CreateThread(nullptr, 0, MakeBoundedWrite, &write, 0, nullptr);
  if (thread == nullptr) return -1;
  if (WaitForSingleObject(thread, ConsoleWriteTimeLimit) != WAIT_OBJECT_0) {
    SetLastError(ERROR_TIMEOUT);
    return -1;
  }
  CloseHandle(thread);
  if (!write.done) return -1;
  return static_cast<long>(write.written);
}

// Writes out the console bytes not yet written. An ending event that comes
// meanwhile waits for it. Once a break has stopped the console's waits, what
// the output cannot take in time is dropped and consoleCut set. After a
// failure the bytes are dropped, so that the report's own writes start clean.
// Nothing is written while the console is dropped.
ErrorNumber WriteOutConsole() {
  ErrorNumber error = 0;
  BeginGuardedWrite();
  if (consoleDropped != 0) consoleSent = consoleHeld;
  while (consoleSent < consoleHeld) {
    const long written = WriteConsoleBytes(consoleBytes + consoleSent, consoleHeld - consoleSent);
    if (written > 0) {
      consoleSent += static_cast<size_t>(written);
    } else if (written == 0) {
      error = PersonalityErrorNumber(HostFailure::WriteIncomplete);
      break;
    } else if (GetLastError() == ERROR_TIMEOUT) {
      consoleCut = true;
      break;
    } else {
      error = HostErrorNumber(GetLastError());
      break;
    }
  }
  consoleBytes = consoleBuffer;
  consoleHeld = 0;
  consoleSent = 0;
  EndGuardedWrite();
  return error;
}

void WriteOutConsoleOrFail() {
  ErrorNumber error = WriteOutConsole();
  if (error != 0) FailRun(error);
}

// Adds `text` to the console buffer, writing out what is held first when it
// would not fit; a text longer than the whole buffer is written by itself. A
// name is turned to the output code page here, unless a console shows it.
void PutConsole(std::string_view text) {
  if (!consoleIsTerminal && HoldsName(text)) {
    const std::string bytes = OutputBytesOf(text);
    if (bytes.size() > ConsoleBufferSize - consoleHeld) WriteOutConsoleOrFail();
    if (bytes.size() > ConsoleBufferSize) {
      BeginGuardedWrite();
      consoleBytes = bytes.data();
      consoleHeld = bytes.size();
      EndGuardedWrite();
      WriteOutConsoleOrFail();
      return;
    }
    text = bytes;
    BeginGuardedWrite();
    std::memcpy(consoleBuffer + consoleHeld, text.data(), text.size());
    consoleHeld += text.size();
    EndGuardedWrite();
    return;
  }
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

// The standard stream `which` (1 or 2) as it is now, when it is a file on a
// disk: only its identity is asked for, which Wine tells of every handle.
StandardStream StandardStreamOf(int which) {
  FileIdentity identity;
  HANDLE handle = GetStdHandle(StandardHandles[which]);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      Host.fileType(handle) != FILE_TYPE_DISK || !IdentityOf(handle, identity)) {
    return {false, {0, 0, 0}};
  }
  return {true, identity};
}

// When `identity` is standard output or standard error, drops the console
// text (or the last-resort line) that would go to it, and returns true.
bool DropStandardStreamsThatAre(const FileIdentity& identity) {
  const bool output = standardStreams[1].regular && SameFile(standardStreams[1].identity, identity);
  const bool error = standardStreams[2].regular && SameFile(standardStreams[2].identity, identity);
  if (output) consoleDropped = 1;
  if (error) DropLastResortLine();
  return output || error;
}

}  // namespace

std::wstring DisplayTextOf(std::string_view bytes) {
  // The code page 437 glyphs of the bytes 0x01 to 0x1F.
  static constexpr wchar_t Glyphs[32] = {
      0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  };
  std::wstring text;
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    const size_t sequence = Utf8SequenceAt(bytes, at);
    if (sequence != 0) {
      text += WideName(bytes.substr(at, sequence));
      at += sequence;
      continue;
    }
    ++at;
    if (byte >= 0x80) {
      const char one = static_cast<char>(byte);
      wchar_t shown = L'?';
      MultiByteToWideChar(437, 0, &one, 1, &shown, 1);
      text += shown;
    } else if (byte == 0 || byte == 0x07 || byte == 0x08 || byte == 0x09 || byte == 0x0A ||
               byte == 0x0D || byte >= 0x20) {
      text += static_cast<wchar_t>(byte);
    } else {
      text += Glyphs[byte];
    }
  }
  return text;
}

void StopConsoleWaits() {
  consoleWaitsStopped = 1;
}

// The console writes do not look for a keyboard break: the termination report
// writes through them, and a break pending then must not end the run a second
// time. A break during the run is seen by the next file, memory or date call.
void WriteConsoleLine(std::string_view text) {
  constexpr std::string_view LineEnd = "\r\n";
  if (!HoldsName(text) && text.size() + LineEnd.size() <= ConsoleBufferSize - consoleHeld) {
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
//
// The console's events: Ctrl-C and Ctrl-Break as the personality's interrupt
// (brellin's break, brel-2's ending), a console close, a logoff and a
// shutdown as ending events, each with the status of the Linux signal that
// ends a run the same way (128 plus SIGINT, SIGHUP, SIGTERM). An ending event
// waits until a file write under way has returned, writes out the collected
// output first, and the first of several decides the status. The handler
// runs in a thread of its own, so the guarded writes are a handshake between
// the two threads. The division and protection faults end the run through
// the end path.
// ============================================================================

namespace {

constexpr int EndedByInterrupt = 128 + 2;  // SIGINT
constexpr int EndedByClose = 128 + 1;      // SIGHUP
constexpr int EndedByShutdown = 128 + 15;  // SIGTERM

// The thread that did not take the ending waits here for the one that did.
[[noreturn]] void WaitForTheEnd() {
  for (;;) Sleep(INFINITE);
}

// Ends the process for the ending event first noted in deferredEnding, once
// the console bytes not yet written have gone out as far as they go in the
// time allowed. The caller has taken the ending (endingTaken) and stopped the
// console's waits; the other thread makes no guarded write any more.
[[noreturn]] void EndOfEvent() {
  while (consoleDropped == 0 && consoleSent < consoleHeld) {
    const long written = WriteConsoleBytes(consoleBytes + consoleSent, consoleHeld - consoleSent);
    if (written <= 0) break;
    consoleSent += static_cast<size_t>(written);
  }
  ExitProcess(static_cast<UINT>(deferredEnding.load()));
}

// An ending event, in the handler's thread: noted (the first decides the
// status); then, when the run's thread is in no guarded write, the process
// ends here; else that thread ends it when its write has returned.
[[noreturn]] void OnEndingEvent(int status) {
  int none = 0;
  deferredEnding.compare_exchange_strong(none, status);
  StopConsoleWaits();
  if (endingTaken.exchange(1) != 0) WaitForTheEnd();
  while (writeUnderWay != 0) Sleep(1);
  EndOfEvent();
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      switch (ThisPersonality.interrupt) {
        case InterruptRule::KeyboardBreak:
          // The break ends the run, also when its output waits for a reader.
          StopConsoleWaits();
          KeyboardBreakCame();
          return TRUE;
        case InterruptRule::EndingSignal:
          OnEndingEvent(EndedByInterrupt);
        case InterruptRule::HostDefault:
          return FALSE;
      }
      return FALSE;
    case CTRL_CLOSE_EVENT:
      OnEndingEvent(EndedByClose);
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      OnEndingEvent(EndedByShutdown);
    default:
      return FALSE;
  }
}

// A guarded write: between these two calls an ending event waits, so a file
// write is never cut and the handler never sees the console bytes
// half-changed. Once a handler has taken the ending, this thread waits for
// it instead of beginning one; an event that came during the write is taken
// here when it ends.
void BeginGuardedWrite() {
  writeUnderWay = 1;
  if (endingTaken != 0) {
    writeUnderWay = 0;
    WaitForTheEnd();
  }
}

void EndGuardedWrite() {
  writeUnderWay = 0;
  if (deferredEnding != 0) {
    if (endingTaken.exchange(1) != 0) WaitForTheEnd();
    EndOfEvent();
  }
}

// A fault in any thread: division by zero ends the run with 200, a
// protection fault with 216 where the personality reports it.
LONG WINAPI OnFault(EXCEPTION_POINTERS* fault) {
  switch (fault->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      FailRun(ErrorDivisionByZero);
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
      if (ThisPersonality.reportsProtectionFaults) FailRun(ErrorProtectionFault);
      break;
    default:
      break;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// ============================================================================
// Date
//
// The local clock's date. Windows always tells it.
// ============================================================================

bool TellCurrentDate(PlatformDate& date) {
  SYSTEMTIME now;
  Host.localTime(&now);
  date = {now.wYear, now.wMonth};
  return true;
}

PlatformDate GetCurrentDate() {
  CheckKeyboardBreak();
  PlatformDate date;
  if (!TellCurrentDate(date)) return DateWhenHostCannotTell();
  return date;
}

bool HostLocalDay(int& year, int& month, int& day) {
  SYSTEMTIME now;
  Host.localTime(&now);
  year = now.wYear;
  month = now.wMonth;
  day = now.wDay;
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
//
// The process's set-up before anything else, its command text from its own
// command line, and its end: the collected output written, then the status;
// the end path's own two routines.
// ============================================================================

namespace {

// True when the standard handle `which` is there: for output, one that a
// write of no bytes does not call invalid (Wine hands a process whose Linux
// caller closed a descriptor a handle that is not one).
bool StandardHandleThere(int which) {
  HANDLE handle = GetStdHandle(StandardHandles[which]);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD written;
  return which == 0 || WriteFile(handle, "", 0, &written, nullptr) ||
         GetLastError() != ERROR_INVALID_HANDLE;
}

// Opens the null device on each standard handle the process was started
// without, so that the console text has somewhere to go.
void FillStandardHandles() {
  for (int which = 0; which < 3; ++which) {
    if (StandardHandleThere(which)) continue;
    HANDLE null =
        CreateFileW(L"NUL", which == 0 ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE) FailRun(HostErrorNumber(GetLastError()));
    SetStdHandle(StandardHandles[which], null);
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

}  // namespace

std::string CommandTextOf(const wchar_t* commandLine) {
  std::wstring_view line(commandLine);
  size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    const size_t close = line.find(L'"', 1);
    at = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  }
  const std::wstring_view text = line.substr(at);
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

void StartPlatform() {
  // A hard error of a device fails the call at once, with no box to ask the
  // user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  FillStandardHandles();
  standardStreams[1] = StandardStreamOf(1);
  standardStreams[2] = StandardStreamOf(2);
  consoleIsTerminal = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  EndRunWhenMemoryRunsOut();
  SetUnhandledExceptionFilter(OnFault);
  // A Ctrl-C ignored when the process started stays ignored: after a
  // parent's SetConsoleCtrlHandler(NULL, TRUE), which the process inherits,
  // or a start in a process group of its own (CREATE_NEW_PROCESS_GROUP,
  // `start /b`), the system calls no handler of the process for Ctrl-C, and
  // the layer never asks for it again (SetConsoleCtrlHandler(NULL, FALSE)).
  // Ctrl-Break cannot be ignored so: it always comes.
  Host.setConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// The words come from the program's own command line, exactly as typed, not
// from the C library's arguments, which Windows' quoting rules have cut.
std::vector<std::string> GetCommandWords(int, char**) {
  CheckKeyboardBreak();
  return SplitCommandWords(CommandTextOf(GetCommandLineW()));
}

// Only a keyboard break stops the console's waits and comes back here: when
// the output could not take the rest in time, the break has ended the run.
void EndProcess(ErrorNumber number) {
  ErrorNumber error = WriteOutConsole();
  if (consoleCut) ExitProcessAtOnce(ExitStatusOf(EndKeyboardBreak));
  if (error != 0) EndProcessLastResort(error);
  ExitProcessAtOnce(ExitStatusOf(number));
}

void WriteStandardErrorAtOnce(const char* bytes, size_t count) {
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), false, 0, bytes, count);
}

void ExitProcessAtOnce(int status) {
  ExitProcess(static_cast<UINT>(status));
}
