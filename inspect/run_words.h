// The run's own words: the file names a run of brellin or brel-2 would use,
// given brel-inspect's operands as its arguments. The operands are joined
// into the command text as the program's shell would hand it over and cut by
// that program's word rule, so a name with a blank is taken apart exactly as
// the run takes it apart.
#pragma once

#include <string>
#include <vector>

#include "inspect/log_scan.h"

// The three files of a run: the log, the history and the language file.
struct RunFiles {
  std::string log;
  std::string history;
  std::string language;
};

struct RunWords {
  std::vector<std::string> words;  // the words the program's rule gives
  bool usage = false;              // fewer than two words: the run prints its usage text
  bool namesCut = false;           // the files differ from the operands
  RunFiles files;                  // when not usage: words 1 and 2, and 3 or ORVANE.LNG
};

// The name a run takes for its language file when no third word is given.
extern const char* const DefaultLanguageFileName;

// A history name of one word, for the subcommands that read a log without a
// history (spans): in its place a run would have its history's name.
extern const char* const UnknownHistoryName;

// The words a run of `program` would see for the arguments LOG [HISTORY
// [LANGUAGE]] (`operands`, one to three), and the files it would use.
// namesCut is set when those files are not the operands (with the default
// language file where no third operand is given).
RunWords FormRunWords(LineReaderKind program, const std::vector<std::string>& operands);

// "brellin" or "brel-2".
const char* ProgramName(LineReaderKind program);
