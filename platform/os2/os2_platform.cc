// brel-2's platform personality: OS/2 return codes as the program reports
// them, the argument-string word rule, the open modes of the OS/2 build, the
// protection faults, Ctrl-C as an ending signal and the texts of the
// program. Host-neutral: the host layer (platform/posix_layer.cc or
// platform/win32_layer.cc) does the rest.
#include "platform/command_words.h"
#include "platform/personality.h"

const ProgramTexts PlatformProgramTexts = {
    "Quovel adjusting utility/2, version 1.0",
    "\x07Usage: Brel-2 <log> <history> [<language>]",
};

namespace {

// The OS/2 return code for a host condition (not for an incomplete write,
// whose 101 is the layer's own number).
uint16_t SystemCodeOf(HostFailure failure) {
  switch (failure) {
    case HostFailure::FileNotFound:
      return 110;  // the open service's "open failed"
    case HostFailure::PathNotFound:
      return 3;
    case HostFailure::NameTooLong:
      return 206;
    case HostFailure::TooManyOpenFiles:
      return 4;
    case HostFailure::AccessDenied:
      return 5;
    case HostFailure::BadHandle:
      return 6;
    case HostFailure::SharingViolation:
      return 32;
    case HostFailure::LockViolation:
      return 33;
    case HostFailure::ReadOnlyMedium:
      return 19;
    case HostFailure::NoDevice:
      return 21;
    case HostFailure::BrokenPipe:
      return 109;
    case HostFailure::WriteIncomplete:
    case HostFailure::Other:
      break;
  }
  return 31;
}

}  // namespace

// brel-2 has no keyboard break: Ctrl-C ends the process as the host's other
// ending signals do; a protection fault ends the run with 216.
extern const PersonalityRules ThisPersonality = {InterruptRule::EndingSignal, true};

void CheckKeyboardBreak() {}
void BeginBreakableWait() {}
void EndBreakableWait() {}
void KeyboardBreakCame() {}

bool KeyboardBreakPending() {
  return false;
}

// 110 is reported as 2, and every other code of 88 or more with its top bit
// set, so that it prints as a negative number.
ErrorNumber PersonalityErrorNumber(HostFailure failure) {
  if (failure == HostFailure::WriteIncomplete) return ErrorDiskWrite;
  uint16_t code = SystemCodeOf(failure);
  if (code == 110) return ErrorFileNotFound;
  if (code >= 88) return static_cast<ErrorNumber>(code | 0x8000u);
  return static_cast<ErrorNumber>(code);
}

PlatformDate DateWhenHostCannotTell() {
  return {0, 0};
}

std::vector<std::string> SplitCommandWords(std::string_view commandText) {
  return SplitOs2CommandWords(commandText);
}

// The open service always adds read and write access to the mode.
void OpenForUpdate(PlatformFile& file) {
  OpenForUpdateWithMode(file, static_cast<uint16_t>(2 | DefaultOpenMode));
}

// Nothing to prepare: OpenForUpdate adds the write access itself.
void PrepareUpdateMode() {}
