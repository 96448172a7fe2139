// brel-inspect's platform personality: a read-only host-call table, brellin's
// numbers for host failures, what a run's history open would say, today's
// date, and no keyboard break.
// The rest of the layer is platform/posix_layer.cc.
#include "platform/inspect/inspect_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos/dos_error_numbers.h"
#include "platform/host_calls.h"
#include "platform/posix_layer.h"

namespace {

// Opens for reading only: an open that asks to write, create, truncate or
// append is refused as access denied before the host sees it.
int OpenForReadingOnly(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0) {
    errno = EACCES;
    return -1;
  }
  return RealHostCalls.open(path, flags);
}

// No file, and not the console either, is ever written through the layer.
ssize_t RefuseWrite(int, const void*, size_t) {
  errno = EBADF;
  return -1;
}

// Runs before main: the host table is read only for the whole process. (The
// table itself is filled before any code runs, as constant data.)
const bool readOnlyHost = [] {
  Host.open = OpenForReadingOnly;
  Host.write = RefuseWrite;
  return true;
}();

}  // namespace

bool HostLocalDate(int& year, int& month, int& day) {
  time_t now = Host.time(nullptr);
  struct tm local;
  if (now == static_cast<time_t>(-1) || Host.localtime_r(&now, &local) == nullptr) return false;
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  return true;
}

ErrorNumber HistoryOpenError(const std::string& name, UpdateRefusal& refusal,
                             std::string& readName) {
  refusal = RefusalBeforeUpdate(name, readName);
  if (refusal != UpdateRefusal::None) return PersonalityErrorNumber(HostFailure::AccessDenied);
  if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  return HostErrorNumber(errno, name.c_str());
}

// brel-inspect installs no break handler: the host's default ends it, and
// nothing it holds needs finishing.
void CheckKeyboardBreak() {}
void BeginBreakableWait() {}
void EndBreakableWait() {}

bool KeyboardBreakPending() {
  return false;
}

ErrorNumber PersonalityErrorNumber(HostFailure failure) {
  return DosErrorNumber(failure);
}

void InstallPersonalityHandlers() {}

// brel-inspect hands the scan its date (--today or HostLocalDate) and never
// asks the layer for one; asked anyway, the host is failing.
PlatformDate DateWhenHostCannotTell() {
  FailRun(DosErrorNumber(HostFailure::Other));
}

// brel-inspect parses its arguments itself and has no command text to cut:
// asked anyway, it answers as DOS does a service it does not offer.
std::vector<std::string> SplitCommandWords(std::string_view) {
  FailRun(1);
}
