// The host-call table: the real host routines, and the table in use, which
// starts out as a copy of them.
#include "platform/posix_host_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

// Opens an existing file. No mode is passed: the layer never asks to create.
int OpenExisting(const char* path, int flags) {
  return ::open(path, flags);
}

// A record-lock command of fcntl, whose third argument is a struct flock.
int LockCommand(int fd, int command, struct flock* lock) {
  return ::fcntl(fd, command, lock);
}

}  // namespace

extern constexpr HostCalls RealHostCalls = {
    OpenExisting, ::read,  ::pread,     ::write,     ::lseek, ::fstat,       ::stat,      ::close,
    LockCommand,  ::flock, ::fdatasync, ::nanosleep, ::time,  ::localtime_r, std::malloc, std::free,
};

HostCalls Host = RealHostCalls;
