// The run's own words.
#include "inspect/run_words.h"

#include <string_view>

#include "platform/command_words.h"

const char* const DefaultLanguageFileName = "ORVANE.LNG";
const char* const UnknownHistoryName = "<history>";

// Joins the operands into one command text and splits it again by the rules of `program`, so the
// words may differ from the operands in number and content.
RunWords FormRunWords(LineReaderKind program, const std::vector<std::string>& operands) {
  RunWords run;
  std::vector<std::string_view> arguments;
  for (const std::string& operand : operands) arguments.emplace_back(operand);
  const std::string text = FormCommandText(arguments);
  run.words =
      program == LineReaderKind::Block ? SplitDosCommandWords(text) : SplitOs2CommandWords(text);
  // Counts words after the split, not operands; this return leaves `files` and `namesCut`
  // unassigned.
  if (run.words.size() < 2) {
    run.usage = true;
    return run;
  }
  run.files = {run.words[0], run.words[1],
               run.words.size() >= 3 ? run.words[2] : DefaultLanguageFileName};
  const std::string givenLanguage = operands.size() >= 3 ? operands[2] : DefaultLanguageFileName;
  // One operand that splits into two words gets this far, so the size test must come first to keep
  // operands[1] in range.
  run.namesCut = operands.size() < 2 || run.files.log != operands[0] ||
                 run.files.history != operands[1] || run.files.language != givenLanguage;
  return run;
}

const char* ProgramName(LineReaderKind program) {
  return program == LineReaderKind::Block ? "brellin" : "brel-2";
}
