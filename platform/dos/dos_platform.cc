// brellin's platform personality: DOS error numbers, the command-tail word
// rule, the open modes of the DOS build, the keyboard break and the texts of
// the program. Host-neutral: the host layer (platform/posix_layer.cc or
// platform/win32_layer.cc) does the rest.
#include <atomic>
#include <csignal>

#include "platform/command_words.h"
#include "platform/dos/dos_error_numbers.h"
#include "platform/personality.h"

const ProgramTexts PlatformProgramTexts = {
    "Quovel adjusting utility, version 1.0",
    "\x07Usage: Brellin <log> <history> [<language>]",
};

namespace {

// Set by the keyboard-break handler, taken by the next platform call. Worker
// threads of the split log pass read it too (KeyboardBreakPending), so it is
// an atomic, and one that needs no lock, which a signal handler may set.
std::atomic<std::sig_atomic_t> breakPending = 0;
static_assert(std::atomic<std::sig_atomic_t>::is_always_lock_free);

// 1 while a host call that can wait is under way: the handler then ends the
// run itself. Cleared before the run ends, so that a second break does not
// start the end again. An atomic too: a host may run its break handler in a
// thread of its own.
std::atomic<std::sig_atomic_t> breakEndsRun = 0;

}  // namespace

// Ctrl-C (and Ctrl-Break where the host has it) is the keyboard break.
extern const PersonalityRules ThisPersonality = {InterruptRule::KeyboardBreak, false};

// The break ends the run, also when its output waits for a reader: the layer
// has stopped the console's waits.
void KeyboardBreakCame() {
  if (breakEndsRun.exchange(0) != 0) EndRun(EndKeyboardBreak);
  breakPending = 1;
}

void CheckKeyboardBreak() {
  if (breakPending == 0) return;
  breakEndsRun = 0;
  breakPending = 0;
  EndRun(EndKeyboardBreak);
}

void BeginBreakableWait() {
  breakEndsRun = 1;
  CheckKeyboardBreak();
}

void EndBreakableWait() {
  breakEndsRun = 0;
}

bool KeyboardBreakPending() {
  return breakPending != 0;
}

ErrorNumber PersonalityErrorNumber(HostFailure failure) {
  return DosErrorNumber(failure);
}

// DOS always tells the date, so a host that cannot is failing: the run ends
// with the number of a general failure rather than scan with no year.
PlatformDate DateWhenHostCannotTell() {
  FailRun(PersonalityErrorNumber(HostFailure::Other));
}

std::vector<std::string> SplitCommandWords(std::string_view commandText) {
  return SplitDosCommandWords(commandText);
}

// The history file is opened with the access the log's OpenShared left in
// DefaultOpenMode, after PrepareUpdateMode has added write access.
void OpenForUpdate(PlatformFile& file) {
  CheckKeyboardBreak();
  OpenForUpdateWithMode(file, DefaultOpenMode);
}

void PrepareUpdateMode() {
  CheckKeyboardBreak();
  DefaultOpenMode = static_cast<uint16_t>(DefaultOpenMode + 2);
}
