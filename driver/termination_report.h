// The termination report: the one "Error N: message" line a failed run ends
// with, its message taken from the error-message table
// (platform/error_messages.h). The run sequence registers the report as the
// end hook (platform/end_path.h).
#pragma once

#include "platform/end_path.h"

// After an error: writes "Error ", the number, ": " and the number's message
// (for ErrorFileNotFound and ErrorPathNotFound with CurrentFileName in it),
// then CR LF; a number with no row gets no message and no line end. After a
// plain end: writes nothing. Then ends the process with the number's status.
[[noreturn]] void TerminationReport(EndKind kind, ErrorNumber number);
