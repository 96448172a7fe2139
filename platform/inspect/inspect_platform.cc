// brel-inspect's platform personality: a host that can only read, brellin's
// numbers for host failures, what a run's history open would say, today's
// date, and no keyboard break. Host-neutral: the host layer
// (platform/posix_layer.cc or platform/win32_layer.cc) does the rest.
#include "platform/inspect/inspect_platform.h"

#include "platform/dos/dos_error_numbers.h"
#include "platform/personality.h"

namespace {

// Runs before main: the host is read only for the whole process. (The host
// layer's table itself is filled before any code runs, as constant data.)
const bool readOnlyHost = [] {
  RestrictHostToReading();
  return true;
}();

}  // namespace

// brel-inspect installs no break handler: the host's default ends it, and
// nothing it holds needs finishing.
extern const PersonalityRules ThisPersonality = {InterruptRule::HostDefault, false};

bool HostLocalDate(int& year, int& month, int& day) {
  return HostLocalDay(year, month, day);
}

ErrorNumber HistoryOpenError(const std::string& name, UpdateRefusal& refusal,
                             std::string& readName) {
  refusal = RefusalBeforeUpdate(name, readName);
  if (refusal != UpdateRefusal::None) return PersonalityErrorNumber(HostFailure::AccessDenied);
  return WriteAccessError(name);
}

void CheckKeyboardBreak() {}
void BeginBreakableWait() {}
void EndBreakableWait() {}
void KeyboardBreakCame() {}

bool KeyboardBreakPending() {
  return false;
}

ErrorNumber PersonalityErrorNumber(HostFailure failure) {
  return DosErrorNumber(failure);
}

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
