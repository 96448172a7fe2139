// The log phase: reads the log once through the program's line reader,
// recognises opening and closing lines and builds the log record list.
#pragma once

#include <string>

#include "logscan/line_examination.h"
#include "logscan/log_record_list.h"

// Runs the phase over the named log: takes the line buffer, writes the phase
// line, opens the log, takes the run's date, scans the log on it, and ends
// the run with 9 when no record was built.
LogRecordList RunLogPhase(const std::string& logFileName, const LogScanTexts& texts);
