// The log scan of brel-inspect, through the block or the text line reader
// chosen at run time.
#include "inspect/log_scan.h"

#include "inspect/end_report.h"
#include "logscan/block_line_reader.h"
#include "logscan/log_passes.h"
#include "logscan/text_line_reader.h"
#include "platform/end_path.h"
#include "platform/inspect/inspect_files.h"

namespace {

// The lists the scans built (a dry run may scan the log again for another
// date). Their blocks are never given back: a list lives until the process
// ends, as a run's does, and is held here so that it stays reachable that
// long; the vector itself is never destroyed, so that no exit takes it away
// first.
std::vector<LogRecordList>& scannedLists = *new std::vector<LogRecordList>;

// The four texts of the language file that the scan looks for.
LogScanTexts ScanTextsOf(const LanguageTexts& language) {
  return {language.openMarkerA, language.openMarkerB, language.closeFragmentA,
          language.closeFragmentB};
}

// The log phase's steps but the phase line: the buffer, the file's name for a
// failure, the scan, and 9 for a log without records.
template <typename Reader>
LogRecordList ScanWith(const std::string& logFileName, const LanguageTexts& texts,
                       const CalendarDate& today) {
  Reader reader;
  PrepareLog(reader, logFileName);
  CurrentFileName = logFileName;
  OpenLog(reader);
  const PlatformDate month = {static_cast<uint16_t>(today.year),
                              static_cast<uint16_t>(today.month)};
  scannedLists.push_back(ScanLog(reader, ScanTextsOf(texts), month));
  CloseFile(reader.logFile);
  if (scannedLists.back().recordCount == 0) FailRun(ErrorNoRecordsFound);
  return scannedLists.back();
}

template <typename Reader>
std::vector<std::string> LinesWith(const std::string& logFileName,
                                   const std::vector<uint64_t>& offsets) {
  std::vector<std::string> lines(offsets.size());
  Reader reader;
  PrepareLog(reader, logFileName);
  CurrentFileName = logFileName;
  OpenLog(reader);
  ShortString text;
  size_t next = 0;
  while (next < offsets.size() && !AtLogEnd(reader)) {
    const uint64_t offset = ReadLogLine(reader, text);
    if (offset == offsets[next]) lines[next++].assign(text.bytes, text.length);
  }
  ReleaseLogBuffer(reader);
  CloseFile(reader.logFile);
  return lines;
}

}  // namespace

LogRecordList ScanLogAs(LineReaderKind reader, const std::string& logFileName,
                        const LanguageTexts& texts, const CalendarDate& today) {
  return reader == LineReaderKind::Block ? ScanWith<BlockLineReader>(logFileName, texts, today)
                                         : ScanWith<TextLineReader>(logFileName, texts, today);
}

void RequireLogReadTwice(const std::string& logFileName) {
  const FileLook look = LookAtFile(logFileName);
  if (look.found && !look.regular) {
    EndWithTrouble(logFileName,
                   "not a regular file: --lines reads the log a second time, for the lines");
  }
}

std::vector<std::string> ReadLogLinesAt(LineReaderKind reader, const std::string& logFileName,
                                        const std::vector<uint64_t>& offsets) {
  return reader == LineReaderKind::Block ? LinesWith<BlockLineReader>(logFileName, offsets)
                                         : LinesWith<TextLineReader>(logFileName, offsets);
}
