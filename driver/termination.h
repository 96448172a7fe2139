// The one end path of every run and its termination report: FailRun ends the
// run with an error number and the report prints one "Error N: message" line;
// EndRun ends it plainly and prints nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A signed 16-bit number that ends the run; a value with its top bit set is
// written as a negative number.
using ErrorNumber = int16_t;

// The name of the file the phase under way works on; set by each phase right
// after its phase line, read by the report for errors 2 and 3.
extern std::string CurrentFileName;

// How a run ends: plainly (EndRun) or with an error (FailRun).
enum class EndKind { Plain, Error };

// The routine that reports the end of a run. It runs once, and ends the
// process itself.
using EndHook = void (*)(EndKind kind, ErrorNumber number);

// Makes `hook` the end hook. A program registers its report once, before any
// output.
void RegisterEndHook(EndHook hook);

// Fills the end hook with the termination report. Called once, before any
// output.
void RegisterTerminationReport();

// Ends the run with an error number: the report writes its line, then the
// process ends.
[[noreturn]] void FailRun(ErrorNumber number);

// Ends the run plainly (0 after a complete run, 7 after the usage text, 255
// after a keyboard break): nothing is written.
[[noreturn]] void EndRun(ErrorNumber number);

// The fixed text of the error-message table's row for `number` (for 2 and 3
// the part before the file name); false when the number has no row.
bool FindErrorMessage(ErrorNumber number, std::string_view& message);
