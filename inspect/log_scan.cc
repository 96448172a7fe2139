// The log scan of brel-inspect: every line examined by the log phase's own
// rule, through the block or the text line reader chosen at run time.
#include "inspect/log_scan.h"

#include "driver/termination.h"
#include "logscan/line_source.h"
#include "logscan/log_phase.h"

// The text line reader, linked into brel-inspect beside the block reader with
// its operations renamed (see CMakeLists.txt).
void TextReaderPrepareLog(const std::string& logFileName);
void TextReaderOpenLog();
bool TextReaderAtLogEnd();
uint64_t TextReaderReadLogLine(ShortString& text);
void TextReaderReleaseLogBuffer();

namespace {

struct LineReaderCalls {
  void (*prepare)(const std::string& logFileName);
  void (*open)();
  bool (*atEnd)();
  uint64_t (*read)(ShortString& text);
  void (*release)();
};

constexpr LineReaderCalls BlockReader = {PrepareLog, OpenLog, AtLogEnd, ReadLogLine,
                                         ReleaseLogBuffer};
constexpr LineReaderCalls TextReader = {TextReaderPrepareLog, TextReaderOpenLog, TextReaderAtLogEnd,
                                        TextReaderReadLogLine, TextReaderReleaseLogBuffer};

}  // namespace

LogRecordList ScanLog(const std::string& logFileName, const LanguageTexts& texts,
                      LineReaderKind reader, std::vector<SpanLines>* lines) {
  const LineReaderCalls& calls = reader == LineReaderKind::Block ? BlockReader : TextReader;
  calls.prepare(logFileName);
  CurrentFileName = logFileName;
  calls.open();
  LogRecordList list;
  StartLogRecordList(list);
  LogScanState state;
  ShortString text;
  // The text of the line at state.lastOpenOffset: line offsets only grow, so
  // the line whose offset the state holds after it was examined is the
  // latest opening line, or the first line while no opening line came.
  std::string openText;
  while (!calls.atEnd()) {
    const uint64_t offset = calls.read(text);
    const int32_t before = list.recordCount;
    ExamineLogLine(state, list, texts, text, offset);
    if (lines == nullptr) continue;
    if (offset == state.lastOpenOffset) openText.assign(text.bytes, text.length);
    if (list.recordCount != before) {
      lines->push_back({openText, std::string(text.bytes, text.length)});
    }
  }
  calls.release();
  if (list.recordCount == 0) FailRun(9);
  return list;
}
