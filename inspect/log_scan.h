// The log scan of brel-inspect: the log phase's scan, through the line reader
// of the program it follows, without the phase line; and the texts of the
// lines at given offsets, read again with the same reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/calendar_date.h"
#include "language/language_phase.h"
#include "logscan/log_record_list.h"

// Whose line reader to follow: brellin's block reader or brel-2's text reader.
enum class LineReaderKind { Block, Text };

// Scans the named log as a run's log phase on `today` does and returns the
// list of its records. Ends the run as the phase does: with 9 when the log
// gives no record, with 201 for an opening or closing line past 4 GiB.
LogRecordList ScanLogAs(LineReaderKind reader, const std::string& logFileName,
                        const LanguageTexts& texts, const CalendarDate& today);

// Ends the program with a message unless the named log, when it exists, is a
// regular file, which ReadLogLinesAt can read after the scan has: a pipe or a
// device would give other bytes, or none, the second time.
void RequireLogReadTwice(const std::string& logFileName);

// The texts of the lines that start at `offsets` (ascending, each the offset
// of a line the reader delivers), as the reader delivers them: at most 255
// bytes, no line end. Reads the log once more, front to back.
std::vector<std::string> ReadLogLinesAt(LineReaderKind reader, const std::string& logFileName,
                                        const std::vector<uint64_t>& offsets);
