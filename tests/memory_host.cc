// The memory host: host-call table entries that note every call, make the
// planned faults, serve the known memory files and the clock, and pass the
// rest on to the real host.
#include "tests/memory_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/posix_host_calls.h"

namespace {

constexpr size_t MaxFiles = 8;
constexpr size_t MaxFaults = 4;

// The handles of memory files: FirstMemoryHandle onwards, one slot each, far
// above any the process holds.
constexpr int FirstMemoryHandle = 1000;
constexpr size_t MaxMemoryHandles = 64;

// Real handles below this are mapped to the known on-disk file they opened.
constexpr int MaxRealHandle = 1024;

struct PlannedFault {
  HostCall call;
  uint32_t n;
  HostFault fault;
};

// A handle on a memory file: which file, where its reading stands, whether
// it is open, whether it was opened for writing, and whether a short write
// has filled it.
struct MemoryHandle {
  int8_t file;
  PieceCursor cursor;
  bool open;
  bool writing;
  bool full;
};

// The record, in memory shared with children; made at the first install.
MemoryHostRecord* record = nullptr;

// The known files, the planned faults and the count of calls of each kind.
MemoryFile files[MaxFiles];
size_t fileCount = 0;
PlannedFault faults[MaxFaults];
size_t faultCount = 0;
uint32_t callsOfKind[static_cast<size_t>(HostCall::Any) + 1];

// The open memory files, the on-disk file of each real handle (-1: none),
// and the real handle a short write has filled (-1: none).
MemoryHandle memoryHandles[MaxMemoryHandles];
size_t memoryHandleCount = 0;
int8_t fileOfRealHandle[MaxRealHandle];
int fullRealHandle = -1;

// The reads and writes each memory file has had, for its interruptions.
unsigned transfersOf[MaxFiles];

time_t clockNow = 0;

int8_t FileNamed(const char* path) {
  for (size_t i = 0; i < fileCount; ++i) {
    if (files[i].name == path) return static_cast<int8_t>(i);
  }
  return -1;
}

MemoryHandle* MemoryHandleOf(int fd) {
  if (fd < FirstMemoryHandle) return nullptr;
  const size_t slot = static_cast<size_t>(fd - FirstMemoryHandle);
  return slot < memoryHandleCount ? &memoryHandles[slot] : nullptr;
}

int8_t FileOfHandle(int fd) {
  if (const MemoryHandle* handle = MemoryHandleOf(fd)) return handle->open ? handle->file : -1;
  return fd >= 0 && fd < MaxRealHandle ? fileOfRealHandle[fd] : -1;
}

// Notes the call and returns the fault it must make, or null. A fault that
// only raises a signal is made here, and the call goes on.
const HostFault* Note(HostCall call, int8_t file, int handle, uint64_t count) {
  const uint32_t n = record->calls++;
  if (n < MaxHostCallNotes) record->notes[n] = {call, file, handle, count};
  const uint32_t ofKind = ++callsOfKind[static_cast<size_t>(call)];
  const uint32_t ofAny = ++callsOfKind[static_cast<size_t>(HostCall::Any)];
  for (size_t i = 0; i < faultCount; ++i) {
    const PlannedFault& planned = faults[i];
    const bool due = planned.call == HostCall::Any ? planned.n == ofAny
                                                   : planned.call == call && planned.n == ofKind;
    if (!due) continue;
    record->faultMade = true;
    if (planned.fault.kind == HostFault::RaiseSignal) {
      raise(planned.fault.value);
      return nullptr;
    }
    return &planned.fault;
  }
  return nullptr;
}

// The handle an open gave, for the note just made.
void NoteHandle(int handle) {
  const uint32_t n = record->calls - 1;
  if (n < MaxHostCallNotes) record->notes[n].handle = handle;
}

void NoteMisuse() {
  record->misused = true;
}

// The end of the data present for `piece`.
size_t PresentEnd(const MemoryFile& file, size_t piece) {
  const size_t end = piece < file.pieceEnds.size() ? file.pieceEnds[piece] : file.bytes.size();
  return std::min(end, file.bytes.size());
}

// Fails a call on a memory handle that is closed, as the host fails one on a
// handle it never gave.
bool Closed(const MemoryHandle& handle) {
  if (handle.open) return false;
  errno = EBADF;
  return true;
}

// True when this read or write of `file` is the one to be interrupted.
bool Interrupted(int8_t file) {
  const unsigned every = files[file].interruptEvery;
  return every != 0 && ++transfersOf[file] % every == 0;
}

int MemoryOpen(const char* path, int flags) {
  const int8_t file = FileNamed(path);
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if ((flags & (O_CREAT | O_TRUNC)) != 0 || (file >= 0 && writing && !files[file].writable)) {
    NoteMisuse();
  }
  if (const HostFault* fault = Note(HostCall::Open, file, -1, static_cast<uint64_t>(flags))) {
    errno = fault->value;
    return -1;
  }
  if (file < 0 || files[file].onDisk) {
    const int fd = RealHostCalls.open(path, flags);
    if (fd >= 0 && fd < MaxRealHandle) fileOfRealHandle[fd] = file;
    NoteHandle(fd);
    return fd;
  }
  // A closed handle's slot is given again, as the host gives a closed handle.
  size_t slot = 0;
  while (slot < memoryHandleCount && memoryHandles[slot].open) ++slot;
  if (slot == MaxMemoryHandles) {
    errno = EMFILE;
    return -1;
  }
  if (slot == memoryHandleCount) ++memoryHandleCount;
  memoryHandles[slot] = {file, PieceCursor{}, true, writing, false};
  const int fd = FirstMemoryHandle + static_cast<int>(slot);
  NoteHandle(fd);
  return fd;
}

ssize_t MemoryRead(int fd, void* buffer, size_t count) {
  MemoryHandle* handle = MemoryHandleOf(fd);
  if (const HostFault* fault = Note(HostCall::Read, FileOfHandle(fd), fd, count)) {
    errno = fault->value;
    return -1;
  }
  if (handle == nullptr) return RealHostCalls.read(fd, buffer, count);
  if (Closed(*handle)) return -1;
  if (Interrupted(handle->file)) {
    errno = EINTR;
    return -1;
  }
  MemoryFile& file = files[handle->file];
  PieceCursor& cursor = handle->cursor;
  const size_t end = PresentEnd(file, cursor.piece);
  if (cursor.position >= end) {
    if (cursor.piece < file.pieceEnds.size()) {
      cursor.piece += 1;
      file.piecesEnded += 1;
    }
    return 0;
  }
  const size_t n = std::min({count, end - cursor.position, file.transferLimit});
  std::memcpy(buffer, file.bytes.data() + cursor.position, n);
  cursor.position += n;
  return static_cast<ssize_t>(n);
}

// A positioned read sees the whole of the file's bytes, pieces or not, and
// is noted as a read. Like the rest of the memory host it serves one thread.
ssize_t MemoryPread(int fd, void* buffer, size_t count, off_t offset) {
  MemoryHandle* handle = MemoryHandleOf(fd);
  if (const HostFault* fault = Note(HostCall::Read, FileOfHandle(fd), fd, count)) {
    errno = fault->value;
    return -1;
  }
  if (handle == nullptr) return RealHostCalls.pread(fd, buffer, count, offset);
  if (Closed(*handle)) return -1;
  const MemoryFile& file = files[handle->file];
  const size_t at = std::min(static_cast<size_t>(offset), file.bytes.size());
  const size_t n = std::min({count, file.bytes.size() - at, file.transferLimit});
  std::memcpy(buffer, file.bytes.data() + at, n);
  return static_cast<ssize_t>(n);
}

ssize_t MemoryWrite(int fd, const void* buffer, size_t count) {
  MemoryHandle* handle = MemoryHandleOf(fd);
  const int8_t file = FileOfHandle(fd);
  if (file >= 0 && !files[file].writable) NoteMisuse();
  const HostFault* fault = Note(HostCall::Write, file, fd, count);
  size_t limit = count;
  if (fault != nullptr && fault->kind == HostFault::Error) {
    errno = fault->value;
    return -1;
  }
  if (fault != nullptr) limit = count / 2;
  if (handle == nullptr) {
    if (fd == fullRealHandle) {
      errno = ENOSPC;
      return -1;
    }
    if (fault != nullptr) {
      fullRealHandle = fd;
      if (limit == 0) return 0;
    }
    return RealHostCalls.write(fd, buffer, limit);
  }
  if (Closed(*handle)) return -1;
  if (handle->full) {
    errno = ENOSPC;
    return -1;
  }
  if (!handle->writing) {
    errno = EBADF;
    return -1;
  }
  if (fault != nullptr) handle->full = true;
  if (fault == nullptr && Interrupted(handle->file)) {
    errno = EINTR;
    return -1;
  }
  MemoryFile& memory = files[handle->file];
  const size_t n = std::min(limit, memory.transferLimit);
  size_t& position = handle->cursor.position;
  // A write past the end lengthens the file, as a real one would.
  if (position + n > memory.bytes.size()) memory.bytes.resize(position + n);
  std::memcpy(memory.bytes.data() + position, buffer, n);
  position += n;
  return static_cast<ssize_t>(n);
}

off_t MemoryLseek(int fd, off_t offset, int whence) {
  MemoryHandle* handle = MemoryHandleOf(fd);
  if (const HostFault* fault = Note(HostCall::Lseek, FileOfHandle(fd), fd, 0)) {
    errno = fault->value;
    return -1;
  }
  if (handle == nullptr) return RealHostCalls.lseek(fd, offset, whence);
  if (Closed(*handle)) return -1;
  const off_t size = static_cast<off_t>(files[handle->file].bytes.size());
  const off_t base = whence == SEEK_SET   ? 0
                     : whence == SEEK_CUR ? static_cast<off_t>(handle->cursor.position)
                                          : size;
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  handle->cursor.position = static_cast<size_t>(base + offset);
  return base + offset;
}

// A memory file is a regular file of its bytes' length, each one a file of
// its own: its number among the known files is its identity.
void RegularFileStatus(const MemoryFile& file, struct stat* status) {
  std::memset(status, 0, sizeof *status);
  status->st_dev = 0xB1E;
  status->st_ino = static_cast<ino_t>(&file - files) + 1;
  status->st_mode = S_IFREG | (file.writable ? 0644 : 0444);
  status->st_size = static_cast<off_t>(file.bytes.size());
}

int MemoryFstat(int fd, struct stat* status) {
  MemoryHandle* handle = MemoryHandleOf(fd);
  if (const HostFault* fault = Note(HostCall::Fstat, FileOfHandle(fd), fd, 0)) {
    errno = fault->value;
    return -1;
  }
  if (handle == nullptr) return RealHostCalls.fstat(fd, status);
  if (Closed(*handle)) return -1;
  RegularFileStatus(files[handle->file], status);
  return 0;
}

int MemoryStat(const char* path, struct stat* status) {
  const int8_t file = FileNamed(path);
  if (const HostFault* fault = Note(HostCall::Stat, file, -1, 0)) {
    errno = fault->value;
    return -1;
  }
  if (file < 0 || files[file].onDisk) return RealHostCalls.stat(path, status);
  RegularFileStatus(files[file], status);
  return 0;
}

int MemoryClose(int fd) {
  MemoryHandle* handle = MemoryHandleOf(fd);
  const HostFault* fault = Note(HostCall::Close, FileOfHandle(fd), fd, 0);
  int result = 0;
  if (handle == nullptr) {
    if (fd >= 0 && fd < MaxRealHandle) fileOfRealHandle[fd] = -1;
    if (fd == fullRealHandle) fullRealHandle = -1;
    result = RealHostCalls.close(fd);
  } else if (Closed(*handle)) {
    return -1;
  } else {
    handle->open = false;
  }
  if (fault != nullptr) {
    errno = fault->value;
    return -1;
  }
  return result;
}

// A call on a handle that asks nothing of a memory file (a lock, of either
// kind, is granted at once; there is nothing to flush): noted, failed as a
// fault says, passed to the real call for a real handle, refused on a
// closed one.
template <typename RealCall>
int GrantOnMemoryHandle(HostCall call, int fd, RealCall real) {
  MemoryHandle* handle = MemoryHandleOf(fd);
  if (const HostFault* fault = Note(call, FileOfHandle(fd), fd, 0)) {
    errno = fault->value;
    return -1;
  }
  if (handle == nullptr) return real();
  return Closed(*handle) ? -1 : 0;
}

int MemoryLock(int fd, int command, struct flock* lock) {
  return GrantOnMemoryHandle(HostCall::Lock, fd,
                             [&] { return RealHostCalls.lock(fd, command, lock); });
}

int MemoryFlock(int fd, int operation) {
  return GrantOnMemoryHandle(HostCall::Lock, fd,
                             [&] { return RealHostCalls.flock(fd, operation); });
}

int MemoryFdatasync(int fd) {
  return GrantOnMemoryHandle(HostCall::Flush, fd, [&] { return RealHostCalls.fdatasync(fd); });
}

time_t MemoryTime(time_t* now) {
  const time_t value =
      Note(HostCall::Time, -1, -1, 0) != nullptr ? static_cast<time_t>(-1) : clockNow;
  if (now != nullptr) *now = value;
  return value;
}

struct tm* MemoryLocaltime(const time_t* now, struct tm* result) {
  if (Note(HostCall::Localtime, -1, -1, 0) != nullptr) return nullptr;
  return RealHostCalls.localtime_r(now, result);
}

void* MemoryMalloc(size_t size) {
  if (Note(HostCall::Malloc, -1, -1, size) != nullptr) return nullptr;
  return RealHostCalls.malloc(size);
}

}  // namespace

void InstallMemoryHost() {
  if (record == nullptr) {
    void* shared = mmap(nullptr, sizeof(MemoryHostRecord), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) std::abort();
    record = static_cast<MemoryHostRecord*>(shared);
  }
  record->calls = 0;
  record->faultMade = false;
  record->misused = false;
  fileCount = 0;
  faultCount = 0;
  std::fill(std::begin(callsOfKind), std::end(callsOfKind), 0u);
  std::fill(std::begin(transfersOf), std::end(transfersOf), 0u);
  memoryHandleCount = 0;
  std::fill(std::begin(fileOfRealHandle), std::end(fileOfRealHandle), int8_t{-1});
  fullRealHandle = -1;
  SetHostClock(2026, 5);
  Host = RealHostCalls;
  Host.open = MemoryOpen;
  Host.read = MemoryRead;
  Host.pread = MemoryPread;
  Host.write = MemoryWrite;
  Host.lseek = MemoryLseek;
  Host.fstat = MemoryFstat;
  Host.stat = MemoryStat;
  Host.close = MemoryClose;
  Host.lock = MemoryLock;
  Host.flock = MemoryFlock;
  Host.fdatasync = MemoryFdatasync;
  Host.time = MemoryTime;
  Host.localtime_r = MemoryLocaltime;
  Host.malloc = MemoryMalloc;
}

void RestoreRealHost() {
  Host = RealHostCalls;
}

MemoryFile& AddMemoryFile(const std::string& name, std::string_view bytes) {
  if (fileCount == MaxFiles) std::abort();
  MemoryFile& file = files[fileCount++];
  file = MemoryFile{};
  file.name = name;
  file.bytes = bytes;
  return file;
}

void FailHostCall(HostCall kind, uint32_t n, HostFault fault) {
  if (faultCount == MaxFaults) std::abort();
  faults[faultCount++] = {kind, n, fault};
}

void SetHostClock(int year, int month, int day, int hour) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_isdst = -1;
  clockNow = std::mktime(&local);
}

void AdvanceHostClock(time_t seconds) {
  clockNow += seconds;
}

const MemoryHostRecord& MemoryHostSoFar() {
  return *record;
}

std::vector<uint64_t> NotedHostCalls(HostCall kind, int handle) {
  std::vector<uint64_t> counts;
  const uint32_t noted = std::min<uint32_t>(record->calls, MaxHostCallNotes);
  for (uint32_t i = 0; i < noted; ++i) {
    const HostCallNote& note = record->notes[i];
    if ((kind == HostCall::Any || note.call == kind) && (handle == -1 || note.handle == handle)) {
      counts.push_back(note.count);
    }
  }
  return counts;
}

size_t ReadLikeABlockRead(const MemoryFile& file, PieceCursor& at, char* into, size_t count) {
  const size_t end = PresentEnd(file, at.piece);
  const size_t n = at.position < end ? std::min(count, end - at.position) : 0;
  std::memcpy(into, file.bytes.data() + at.position, n);
  at.position += n;
  if (n < count && at.piece < file.pieceEnds.size()) at.piece += 1;
  return n;
}
