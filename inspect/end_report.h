// brel-inspect's end report: every failure the library meets ends the program
// through the end path, and this report writes one line on standard error,
// "brel-inspect: NAME: what went wrong (error N)", NAME being the file the
// failing step worked on, and ends the process with status 2. A note that
// ends nothing goes to standard error in the same form.
#pragma once

#include <string>
#include <string_view>

#include "platform/end_path.h"

// The status for trouble, as cmp and diff use it.
constexpr int TroubleStatus = 2;

// Makes the report the end hook. Called once, at start.
void RegisterInspectEndReport();

// Writes "brel-inspect: NAME: WHAT" and a line end on standard error and ends
// the process with TroubleStatus. For the program's own troubles: its command
// line and its standard output.
[[noreturn]] void EndWithTrouble(std::string_view name, std::string_view what);

// Ends as the report of error `number` does, with `explanation` after the
// message: for a failure brel-inspect finds itself where a run would meet
// it, such as a history file a run would refuse.
[[noreturn]] void EndWithExplainedError(ErrorNumber number, std::string_view explanation);

// Sets a note that the report of a failure writes after its line: what the
// user should know to make sense of the failure, such as the names a run
// would use. `text` ends with a line end.
void SetFailureNote(std::string note);

// Writes `text`, which ends with a line end, on standard error.
void WriteWarningToStandardError(std::string_view text);

// Writes "brel-inspect: NAME: note: TEXT" and a line end on standard error.
void WriteNote(std::string_view name, std::string_view text);
