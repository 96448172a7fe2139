// The log phase: the line buffer first, then the phase line, then the scan
// of the log through the program's own line reader.
#include "logscan/log_phase.h"

#include "logscan/program_line_reader.h"
#include "platform/end_path.h"
#include "platform/platform.h"

LogRecordList RunLogPhase(const std::string& logFileName, const LogScanTexts& texts) {
  PrepareProgramLog(logFileName);
  WriteConsoleLine("\xFB Reading log file");
  CurrentFileName = logFileName;
  OpenProgramLog();
  // The one date of the run, taken once the log is open: every line's year
  // comes from it.
  LogRecordList list = ScanProgramLog(texts, GetCurrentDate());
  if (list.recordCount == 0) FailRun(ErrorNoRecordsFound);
  return list;
}
