// Entry point of brel-inspect, the read-only companion of brellin and brel-2.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "inspect/commands.h"
#include "inspect/end_report.h"
#include "logscan/index_builders.h"
#include "platform/end_path.h"
#include "platform/inspect/inspect_files.h"
#include "platform/inspect/inspect_platform.h"

namespace {

// Parses the command line and runs its subcommand; returns its status.
int RunCommand(std::vector<std::string> arguments) {
  // A developer's choice of the line buffer's index builder for the run.
  if (const char* name = std::getenv(IndexBuilderVariable)) {
    const std::string refusal = ChooseIndexBuilder(name);
    if (!refusal.empty()) EndWithTrouble(IndexBuilderVariable, refusal);
  }
  // Every word that names a file may be an input, and even a command line
  // that does not parse has its trouble written.
  RefuseOutputsAmongInputs(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  std::vector<char*> words;
  for (std::string& argument : arguments) words.push_back(argument.data());
  words.push_back(nullptr);
  InspectCommand command = ParseInspectCommand(static_cast<int>(arguments.size()), words.data());
  if (!command.todayGiven &&
      !HostLocalDate(command.today.year, command.today.month, command.today.day)) {
    EndWithTrouble("--today", "the host cannot tell today's date: give it with --today YYYY-MM-DD");
  }
  switch (command.action) {
    case InspectAction::History:
      return RunHistoryCommand(command);
    case InspectAction::Spans:
      return RunSpansCommand(command);
    case InspectAction::Match:
      return RunMatchCommand(command);
    case InspectAction::Timeline:
      return RunTimelineCommand(command);
    case InspectAction::Diff:
      break;
  }
  return RunDiffCommand(command);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterInspectEndReport();
  int status = 0;
  // The library takes its memory through the platform layer, which ends the
  // program with 203 when there is none; brel-inspect's own containers throw.
  try {
    status = RunCommand(ProgramArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    FailRun(ErrorHeapOverflow);
  }
  FinishOutput();
  return status;
}
