// The end path: runs the end hook once and, where nothing else ended the
// process, ends it at once. Everything here runs without taking memory,
// because the fault handlers end the run through FailRun too.
#include "platform/end_path.h"

#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/host_end.h"

std::string CurrentFileName;

namespace {

// The end hook: empty until the program registers its routine; emptied before
// the routine runs, so a failure inside it cannot start it again.
EndHook endHook = nullptr;

// 1 once standard error is known to be the history file.
volatile std::sig_atomic_t lastResortDropped = 0;

[[noreturn]] void RunEndPath(EndKind kind, ErrorNumber number) {
  if (endHook != nullptr) {
    EndHook hook = endHook;
    endHook = nullptr;
    hook(kind, number);
  }
  // The slot was empty: the hook itself failed, or none was registered.
  if (kind == EndKind::Error) EndProcessLastResort(number);
  ExitProcessAtOnce(ExitStatusOf(number));
}

}  // namespace

void RegisterEndHook(EndHook hook) {
  endHook = hook;
}

void FailRun(ErrorNumber number) {
  RunEndPath(EndKind::Error, number);
}

void EndRun(ErrorNumber number) {
  RunEndPath(EndKind::Plain, number);
}

int ExitStatusOf(ErrorNumber number) {
  unsigned bits = static_cast<uint16_t>(number);
  if (bits == 0) return 0;
  unsigned low = bits & 0xFFu;
  return low != 0 ? static_cast<int>(low) : 1;
}

size_t FormatErrorNumber(ErrorNumber number, char* text) {
  int value = number;
  unsigned magnitude = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
  char digits[ErrorNumberTextSize];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (value < 0) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  return length;
}

void DropLastResortLine() {
  lastResortDropped = 1;
}

void EndProcessLastResort(ErrorNumber number) {
  constexpr std::string_view Prefix = "Runtime error ";
  char line[Prefix.size() + ErrorNumberTextSize + 2];
  std::memcpy(line, Prefix.data(), Prefix.size());
  size_t length = Prefix.size();
  length += FormatErrorNumber(number, line + length);
  line[length++] = '\r';
  line[length++] = '\n';
  if (lastResortDropped == 0) WriteStandardErrorAtOnce(line, length);
  ExitProcessAtOnce(ExitStatusOf(number));
}
