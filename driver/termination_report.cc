// The termination report. It runs without taking memory, because the fault
// handlers end the run through FailRun too.
#include "driver/termination_report.h"

#include "platform/error_messages.h"
#include "platform/platform.h"

void TerminationReport(EndKind kind, ErrorNumber number) {
  if (kind == EndKind::Error) {
    // On a terminal these bytes show at once, before the message is looked up.
    char digits[ErrorNumberTextSize];
    WriteConsoleText("Error ");
    WriteConsoleText(std::string_view(digits, FormatErrorNumber(number, digits)));
    WriteConsoleText(": ");
    std::string_view message;
    if (FindErrorMessage(number, message)) {
      WriteConsoleText(message);
      if (number == ErrorFileNotFound) {
        WriteConsoleText(CurrentFileName);
      } else if (number == ErrorPathNotFound) {
        WriteConsoleText(CurrentFileName);
        WriteConsoleText(")");
      }
      WriteConsoleLine("");
    }
  }
  EndProcess(number);
}
