// brellin reads its log with the block line reader.
#include "logscan/block_line_reader.h"
#include "logscan/log_passes.h"
#include "logscan/program_line_reader.h"

namespace {

// The program's one reader.
BlockLineReader programReader;

}  // namespace

void PrepareProgramLog(const std::string& logFileName) {
  PrepareLog(programReader, logFileName);
}

void OpenProgramLog() {
  OpenLog(programReader);
}

LogRecordList ScanProgramLog(const LogScanTexts& texts, const PlatformDate& today) {
  return ScanLog(programReader, texts, today);
}
