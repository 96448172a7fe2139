// brel-inspect's command line, parsed with CLI11: a subcommand (history,
// spans, match or diff), its operands and its options, in any order after
// the subcommand.
#pragma once

#include <string>
#include <vector>

#include "inspect/log_scan.h"
#include "inspect/output.h"
#include "platform/inspect/inspect_platform.h"

enum class InspectAction { History, Spans, Match, Diff, Timeline };

struct InspectCommand {
  InspectAction action = InspectAction::History;
  // The operands in their order: HISTORY; LOG [LANGUAGE]; LOG HISTORY
  // [LANGUAGE]; BEFORE AFTER; LOG HISTORY [LANGUAGE]. LANGUAGE defaults to ORVANE.LNG, as in a run.
  std::vector<std::string> files;
  LineReaderKind reader = LineReaderKind::Block;  // --as brellin (Block) or brel-2 (Text)
  bool todayGiven = false;                        // --today was given
  CalendarDate today = {};                        // its date
  OutputFormat format = OutputFormat::Text;       // --format
  bool lines = false;                             // spans --lines
  std::string from, to;                           // timeline --from, --to; empty when not given
  std::string output;                             // timeline --output; empty for standard output
};

// Parses the command line. --help and --version print on standard output and
// end the program with status 0; a command line in error ends it with status
// 2 and a message on standard error.
InspectCommand ParseInspectCommand(int argc, char** argv);
