// The termination report: the one "Error N: message" line a failed run ends
// with, and the error-message table it takes the message from. The run
// sequence registers the report as the end hook (platform/end_path.h).
#pragma once

#include <string_view>

#include "platform/end_path.h"

// After an error: writes "Error ", the number, ": " and the number's message
// (for ErrorFileNotFound and ErrorPathNotFound with CurrentFileName in it),
// then CR LF; a number with no row gets no message and no line end. After a
// plain end: writes nothing. Then ends the process with the number's status.
[[noreturn]] void TerminationReport(EndKind kind, ErrorNumber number);

// The fixed text of the error-message table's row for `number` (for 2 and 3
// the part before the file name); false when the number has no row.
bool FindErrorMessage(ErrorNumber number, std::string_view& message);
