// A file served from memory: opens of MemoryFileName get a real handle on
// /dev/null (so every handle check of the layer holds), and reads on that
// handle copy from the string.
#include "bench/memory_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix_host_calls.h"

const char MemoryFileName[] = "memory.file";

namespace {

// The bytes served, the handle of the latest open of MemoryFileName (-1 when
// none) and the position of its next read.
const std::string* servedBytes = nullptr;
int servedHandle = -1;
size_t servedPosition = 0;

bool IsServedName(const char* path) {
  return std::strcmp(path, MemoryFileName) == 0;
}

// The readers never close the log, so the handle of the previous open is
// closed here when the file is opened again.
int ServedOpen(const char* path, int flags) {
  if (!IsServedName(path)) return RealHostCalls.open(path, flags);
  if (servedHandle >= 0) RealHostCalls.close(servedHandle);
  servedHandle = RealHostCalls.open("/dev/null", O_RDONLY | O_CLOEXEC);
  servedPosition = 0;
  return servedHandle;
}

int ServedStat(const char* path, struct stat* status) {
  return RealHostCalls.stat(IsServedName(path) ? "/dev/null" : path, status);
}

int ServedFstat(int fd, struct stat* status) {
  int result = RealHostCalls.fstat(fd, status);
  if (result == 0 && fd == servedHandle) {
    status->st_mode = S_IFREG | 0444;
    status->st_size = static_cast<off_t>(servedBytes->size());
  }
  return result;
}

ssize_t ServedRead(int fd, void* buffer, size_t count) {
  if (fd != servedHandle) return RealHostCalls.read(fd, buffer, count);
  size_t left = servedBytes->size() - servedPosition;
  size_t n = count < left ? count : left;
  std::memcpy(buffer, servedBytes->data() + servedPosition, n);
  servedPosition += n;
  return static_cast<ssize_t>(n);
}

ssize_t ServedPread(int fd, void* buffer, size_t count, off_t offset) {
  if (fd != servedHandle) return RealHostCalls.pread(fd, buffer, count, offset);
  const size_t at = static_cast<size_t>(offset) < servedBytes->size() ? static_cast<size_t>(offset)
                                                                      : servedBytes->size();
  const size_t n = count < servedBytes->size() - at ? count : servedBytes->size() - at;
  std::memcpy(buffer, servedBytes->data() + at, n);
  return static_cast<ssize_t>(n);
}

off_t ServedLseek(int fd, off_t offset, int whence) {
  if (fd != servedHandle) return RealHostCalls.lseek(fd, offset, whence);
  off_t base = whence == SEEK_SET   ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(servedPosition)
                                    : static_cast<off_t>(servedBytes->size());
  servedPosition = static_cast<size_t>(base + offset);
  return static_cast<off_t>(servedPosition);
}

}  // namespace

void ServeFileFromMemory(const std::string& bytes) {
  servedBytes = &bytes;
  Host.open = ServedOpen;
  Host.stat = ServedStat;
  Host.fstat = ServedFstat;
  Host.read = ServedRead;
  Host.pread = ServedPread;
  Host.lseek = ServedLseek;
}
