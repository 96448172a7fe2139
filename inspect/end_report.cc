// brel-inspect's end report. It takes no memory: a failure to get memory ends
// the program through it too.
#include "inspect/end_report.h"

#include <algorithm>
#include <cstdlib>

#include "platform/end_path.h"
#include "platform/error_messages.h"
#include "platform/inspect/inspect_files.h"

namespace {

// The note a failure's report writes after its line, or empty. Set before
// any failure it explains can happen, so the report takes no memory for it.
std::string failureNote;

// What the tool's own numbers mean for a file, after the message of their
// row: the table's words alone do not say what is wrong with it.
struct Explanation {
  ErrorNumber number;
  std::string_view text;
};
constexpr Explanation Explanations[] = {
    {ErrorBadLanguageFile, "it holds fewer than 468 strings"},
    {ErrorNoRecordsFound, "the log holds no closing line"},
    {ErrorBadHistoryFile, "it does not begin with the bytes F1 00"},
    {ErrorDiskRead, "the file ends too early"},
    {ErrorRangeCheck,
     "an opening or closing line starts at 4 GiB or later, past what a history record holds"},
    {ErrorHeapOverflow, "not enough memory"},
};

// Writes the pieces as one line on standard error. A line that cannot be
// written leaves nothing else to tell.
template <size_t Count>
void WriteLine(const std::string_view (&pieces)[Count]) {
  std::string_view line[Count + 1];
  std::copy(pieces, pieces + Count, line);
  line[Count] = "\n";
  WriteToStandardError(line);
}

template <size_t Count>
[[noreturn]] void WriteLineAndEnd(const std::string_view (&pieces)[Count]) {
  WriteLine(pieces);
  WriteWarningToStandardError(failureNote);
  std::_Exit(TroubleStatus);
}

// The message of `number`'s row without the words that lead to a file name
// (rows 2 and 3 go on with one): the name already leads the line.
std::string_view MessageOf(ErrorNumber number) {
  std::string_view message;
  if (!FindErrorMessage(number, message)) return "Error";
  if (number == ErrorFileNotFound || number == ErrorPathNotFound) {
    message = message.substr(0, message.find_first_of("-("));
  }
  while (!message.empty() && message.back() == ' ') message.remove_suffix(1);
  return message;
}

// The end hook: a failure's report, explained where the tool's own number
// needs it, then the end with TroubleStatus.
void InspectEndReport(EndKind kind, ErrorNumber number) {
  // brel-inspect's complete runs return from main; nothing of it ends plainly
  // through the end path, and such an end would not be a success.
  if (kind == EndKind::Plain) std::_Exit(number == 0 ? 0 : TroubleStatus);
  std::string_view explanation;
  for (const Explanation& row : Explanations) {
    if (row.number == number) explanation = row.text;
  }
  EndWithExplainedError(number, explanation);
}

}  // namespace

void RegisterInspectEndReport() {
  RegisterEndHook(InspectEndReport);
}

void EndWithExplainedError(ErrorNumber number, std::string_view explanation) {
  char digits[ErrorNumberTextSize];
  const std::string_view numberText = {digits, FormatErrorNumber(number, digits)};
  const std::string_view pieces[] = {"brel-inspect: ",
                                     CurrentFileName,
                                     ": ",
                                     MessageOf(number),
                                     explanation.empty() ? "" : ": ",
                                     explanation,
                                     " (error ",
                                     numberText,
                                     ")"};
  WriteLineAndEnd(pieces);
}

void EndWithTrouble(std::string_view name, std::string_view what) {
  const std::string_view pieces[] = {"brel-inspect: ", name, ": ", what};
  WriteLineAndEnd(pieces);
}

void SetFailureNote(std::string note) {
  failureNote = std::move(note);
}

void WriteWarningToStandardError(std::string_view text) {
  WriteToStandardError({&text, 1});
}

void WriteNote(std::string_view name, std::string_view text) {
  const std::string_view pieces[] = {"brel-inspect: ", name, ": note: ", text};
  WriteLine(pieces);
}
