// The in-memory host of the fuzz targets: host-call table entries that serve
// one file from memory and a fixed date, passing every other call on to the
// real host.
#include "fuzz/memory_host.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host_calls.h"

namespace {

// The handle the memory file is given; far above any the process holds.
constexpr int MemoryHandle = 1000;

// The file served, and where its reading stands.
MemoryFile* served = nullptr;
PieceCursor cursor;
bool openForWriting = false;
unsigned readsMade = 0;
MemoryHostRecord record;

// The date told: year, month, and whether there is one.
int dateYear = 2026;
int dateMonth = 5;
bool dateKnown = true;

// The end of the data present for `piece`.
size_t PresentEnd(const MemoryFile& file, size_t piece) {
  size_t end = piece < file.pieceEnds.size() ? file.pieceEnds[piece] : file.bytes.size();
  return std::min(end, file.bytes.size());
}

int MemoryOpen(const char* path, int flags) {
  if (served == nullptr || served->name != path) return RealHostCalls.open(path, flags);
  record.opens += 1;
  openForWriting = (flags & O_ACCMODE) != O_RDONLY;
  if ((flags & (O_CREAT | O_TRUNC)) != 0 || (openForWriting && !served->writable)) {
    record.misused = true;
  }
  cursor.position = 0;
  return MemoryHandle;
}

ssize_t MemoryRead(int fd, void* buffer, size_t count) {
  if (fd != MemoryHandle) return RealHostCalls.read(fd, buffer, count);
  readsMade += 1;
  if (served->interruptEvery != 0 && readsMade % served->interruptEvery == 0) {
    errno = EINTR;
    return -1;
  }
  size_t end = PresentEnd(*served, cursor.piece);
  if (cursor.position >= end) {
    if (cursor.piece < served->pieceEnds.size()) cursor.piece += 1;
    return 0;
  }
  size_t n = std::min({count, end - cursor.position, served->transferLimit});
  std::memcpy(buffer, served->bytes.data() + cursor.position, n);
  cursor.position += n;
  return static_cast<ssize_t>(n);
}

ssize_t MemoryWrite(int fd, const void* buffer, size_t count) {
  if (fd != MemoryHandle) return RealHostCalls.write(fd, buffer, count);
  record.writes += 1;
  if (!openForWriting) {
    errno = EBADF;
    return -1;
  }
  size_t n = std::min(count, served->transferLimit);
  // A write past the end lengthens the file, as a real one would; the fuzz
  // targets check that this never happens.
  if (cursor.position + n > served->bytes.size()) served->bytes.resize(cursor.position + n);
  std::memcpy(served->bytes.data() + cursor.position, buffer, n);
  cursor.position += n;
  return static_cast<ssize_t>(n);
}

off_t MemoryLseek(int fd, off_t offset, int whence) {
  if (fd != MemoryHandle) return RealHostCalls.lseek(fd, offset, whence);
  off_t base = whence == SEEK_SET   ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(cursor.position)
                                    : static_cast<off_t>(served->bytes.size());
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  cursor.position = static_cast<size_t>(base + offset);
  return base + offset;
}

// The memory file is a regular file of its bytes' length.
void MemoryStatus(struct stat* status) {
  std::memset(status, 0, sizeof *status);
  status->st_mode = S_IFREG | 0644;
  status->st_size = static_cast<off_t>(served->bytes.size());
}

int MemoryFstat(int fd, struct stat* status) {
  if (fd != MemoryHandle) return RealHostCalls.fstat(fd, status);
  MemoryStatus(status);
  return 0;
}

int MemoryStat(const char* path, struct stat* status) {
  if (served == nullptr || served->name != path) return RealHostCalls.stat(path, status);
  MemoryStatus(status);
  return 0;
}

// Every lock on the memory file is granted at once.
int MemoryLock(int fd, int command, struct flock* lock) {
  if (fd != MemoryHandle) return RealHostCalls.lock(fd, command, lock);
  return 0;
}

int MemoryClose(int fd) {
  if (fd != MemoryHandle) return RealHostCalls.close(fd);
  return 0;
}

time_t MemoryTime(time_t* now) {
  time_t value = dateKnown ? 1 : static_cast<time_t>(-1);
  if (now != nullptr) *now = value;
  return value;
}

struct tm* MemoryLocaltime(const time_t*, struct tm* result) {
  if (!dateKnown) return nullptr;
  std::memset(result, 0, sizeof *result);
  result->tm_year = dateYear - 1900;
  result->tm_mon = dateMonth - 1;
  result->tm_mday = 1;
  return result;
}

}  // namespace

void InstallMemoryHost(MemoryFile& file) {
  served = &file;
  cursor = PieceCursor{};
  openForWriting = false;
  readsMade = 0;
  record = MemoryHostRecord{};
  Host = RealHostCalls;
  Host.open = MemoryOpen;
  Host.read = MemoryRead;
  Host.write = MemoryWrite;
  Host.lseek = MemoryLseek;
  Host.fstat = MemoryFstat;
  Host.stat = MemoryStat;
  Host.close = MemoryClose;
  Host.lock = MemoryLock;
  Host.time = MemoryTime;
  Host.localtime_r = MemoryLocaltime;
}

const MemoryHostRecord& MemoryHostSoFar() {
  return record;
}

void SetMemoryHostDate(int year, int month, bool known) {
  dateYear = year;
  dateMonth = month;
  dateKnown = known;
}

size_t ReadLikeABlockRead(const MemoryFile& file, PieceCursor& at, char* into, size_t count) {
  size_t end = PresentEnd(file, at.piece);
  size_t n = at.position < end ? std::min(count, end - at.position) : 0;
  std::memcpy(into, file.bytes.data() + at.position, n);
  at.position += n;
  if (n < count && at.piece < file.pieceEnds.size()) at.piece += 1;
  return n;
}

void FuzzFailure(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}
