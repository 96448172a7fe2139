// The program's own line reader, chosen when the program is linked: brellin
// links logscan/program_line_reader_block.cc (the block line reader), brel-2
// logscan/program_line_reader_text.cc (the text line reader). Each holds the
// program's one reader.
#pragma once

#include <string>

#include "logscan/line_examination.h"
#include "logscan/log_record_list.h"

// PrepareLog of the program's reader.
void PrepareProgramLog(const std::string& logFileName);

// OpenLog of the program's reader, prepared by PrepareProgramLog.
void OpenProgramLog();

// ScanLog of the program's reader, opened by OpenProgramLog, on `today`.
LogRecordList ScanProgramLog(const LogScanTexts& texts, const PlatformDate& today);
