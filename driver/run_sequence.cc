// The run sequence shared by both programs: banner, usage, the language, log
// and history phases in this order, and the summary.
#include "driver/run_sequence.h"

#include <string>
#include <vector>

#include "driver/termination_report.h"
#include "history/history_phase.h"
#include "language/language_phase.h"
#include "logscan/log_phase.h"
#include "platform/platform.h"

namespace {

// The three file names: word 1, word 2, and word 3 or the default.
std::string LanguageFileName = "ORVANE.LNG";
std::string LogFileName;
std::string HistoryFileName;

// Writes a summary line: the byte 0x0F, a blank, the count and its text.
void WriteCountLine(int32_t count, std::string_view text) {
  WriteConsoleLine("\x0F " + std::to_string(count) + std::string(text));
}

}  // namespace

void RunSequence(int argc, char** argv) {
  RegisterEndHook(TerminationReport);
  StartPlatform();

  WriteConsoleLine("");
  WriteConsoleLine(PlatformProgramTexts.bannerLine);
  WriteConsoleLine("Copyright (c) 2026 Quovel");
  WriteConsoleLine("-------------------------------------");

  std::vector<std::string> words = GetCommandWords(argc, argv);
  if (words.size() < 2) {
    WriteConsoleLine("");
    WriteConsoleLine(PlatformProgramTexts.usageLine);
    WriteConsoleLine("Default language is orvane.lng");
    WriteConsoleLine("");
    EndRun(EndUsage);
  }
  LogFileName = words[0];
  HistoryFileName = words[1];
  if (words.size() >= 3) LanguageFileName = words[2];
  // Only the banner is collected so far, and none of it written unless the
  // console is a terminal, which no history file can be.
  NoteHistoryName(HistoryFileName);

  const LanguageTexts language = RunLanguagePhase(LanguageFileName);
  const LogScanTexts texts = {language.openMarkerA, language.openMarkerB, language.closeFragmentA,
                              language.closeFragmentB};
  LogRecordList records = RunLogPhase(LogFileName, texts);
  HistoryCounts counts = RunHistoryPhase(HistoryFileName, records);

  WriteCountLine(records.recordCount, " records in log");
  WriteCountLine(counts.historyRecordCount, " records in history");
  WriteCountLine(counts.matchedCount, " records matched");
  WriteConsoleLine("\xF9 work complete");
  EndRun(EndComplete);
}
