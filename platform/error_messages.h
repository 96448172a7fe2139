// The error-message table: the message written after "Error N: " for every
// error number that has one, the same in every program. Rows 2 and 3 go on
// with the name of the current file (and ")" for 3).
#pragma once

#include <string_view>

#include "platform/end_path.h"

// The fixed text of the table's row for `number` (for ErrorFileNotFound and
// ErrorPathNotFound the part before the file name); false when the number has
// no row.
bool FindErrorMessage(ErrorNumber number, std::string_view& message);
