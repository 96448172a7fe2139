// Entry point of brel-inspect, the read-only companion of brellin and brel-2.
#include <new>

#include "inspect/commands.h"
#include "inspect/end_report.h"
#include "platform/end_path.h"

int main(int argc, char** argv) {
  RegisterInspectEndReport();
  InspectCommand command = ParseInspectCommand(argc, argv);
  if (!command.todayGiven && !HostLocalDate(command.today)) {
    EndWithTrouble("--today", "the host cannot tell today's date: give it with --today YYYY-MM-DD");
  }
  FixCurrentDate(command.today);
  int status = 0;
  try {
    switch (command.action) {
      case InspectAction::History:
        status = RunHistoryCommand(command);
        break;
      case InspectAction::Spans:
        status = RunSpansCommand(command);
        break;
      case InspectAction::Match:
        status = RunMatchCommand(command);
        break;
      case InspectAction::Diff:
        status = RunDiffCommand(command);
        break;
    }
  } catch (const std::bad_alloc&) {
    FailRun(ErrorHeapOverflow);
  }
  FinishOutput();
  return status;
}
