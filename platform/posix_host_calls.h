// The POSIX host calls the POSIX layer (platform/posix_layer.cc) makes, as one
// table of function pointers. The layer never calls these host routines
// directly, so a test can point the table at the memory host of
// tests/memory_host.h: files held in memory, the n-th call failing, a clock of
// its own. Only the POSIX layer, brel-inspect's personality over it and their
// tests include this.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>

struct HostCalls {
  int (*open)(const char* path, int flags);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* status);
  int (*stat)(const char* path, struct stat* status);
  int (*close)(int fd);
  // fcntl with a record-lock command (F_OFD_SETLKW and the like).
  int (*lock)(int fd, int command, struct flock* lock);
  // flock(2): the whole-file lock of the kind flock(1) takes.
  int (*flock)(int fd, int operation);
  int (*fdatasync)(int fd);
  int (*nanosleep)(const struct timespec* duration, struct timespec* left);
  time_t (*time)(time_t* now);
  struct tm* (*localtime_r)(const time_t* now, struct tm* result);
  void* (*malloc)(size_t size);
  void (*free)(void* block);
};

// The table in use; starts out holding the real host routines.
extern HostCalls Host;

// The real host routines, for a test to restore or to wrap.
extern const HostCalls RealHostCalls;
