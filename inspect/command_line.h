// brel-inspect's command line, parsed with CLI11: a subcommand (history,
// spans, match or diff), its operands and its options, in any order after
// the subcommand.
#pragma once

#include <string>
#include <vector>

#include "inspect/calendar_date.h"
#include "inspect/log_scan.h"
#include "inspect/output.h"

enum class InspectAction { History, Spans, Match, Diff, Timeline };

struct InspectCommand {
  InspectAction action = InspectAction::History;
  std::string subcommand;  // its name: history, spans, match, diff or timeline
  // The operands as given, in their order: HISTORY; LOG [LANGUAGE]; LOG
  // HISTORY [LANGUAGE]; BEFORE AFTER; LOG HISTORY [LANGUAGE]. spans, match and
  // timeline take the files a run would use from them (inspect/run_words.h).
  std::vector<std::string> operands;
  LineReaderKind reader = LineReaderKind::Block;  // --as brellin (Block) or brel-2 (Text)
  bool todayGiven = false;                        // --today was given
  CalendarDate today = {};                        // its date
  OutputFormat format = OutputFormat::Text;       // --format
  bool lines = false;                             // spans --lines
  bool summary = false;                           // match --summary
  std::string from, to;                           // timeline --from, --to; empty when not given
  std::string output;                             // timeline --output; empty for standard output
};

// Ends the program with status 2 and "brel-inspect: SUBCOMMAND: WHAT" and the
// subcommand's --help hint on standard error: for a command line that asks
// for something brel-inspect cannot do.
[[noreturn]] void EndWithCommandTrouble(const InspectCommand& command, const std::string& what);

// Parses the command line. --help and --version print on standard output and
// end the program with status 0; a command line in error ends it with status
// 2 and a message on standard error.
InspectCommand ParseInspectCommand(int argc, char** argv);
