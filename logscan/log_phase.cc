// The log phase: one pass over the log through the program's line reader,
// noting opening lines and turning every closing line into a log record
// paired with the most recent opening line.
#include "logscan/log_phase.h"

#include <cstring>
#include <string_view>

#include "driver/termination.h"
#include "logscan/line_source.h"
#include "platform/platform.h"

namespace {

// 0-based index of byte 16, the only place an opening marker is looked for;
// bytes 1 to 15 hold the timestamp and the byte after it.
constexpr size_t OpenMarkerColumn = 15;

// Offsets from here on do not fit the 32-bit fields of a record.
constexpr uint64_t FirstUnstorableOffset = uint64_t{1} << 32;

// True when `marker` stands at byte 16 of `text`, exactly. An empty marker
// matches every line, an empty one included.
bool MarkerAtOpenColumn(std::string_view text, std::string_view marker) {
  if (marker.empty()) return true;
  return text.size() >= OpenMarkerColumn + marker.size() &&
         std::memcmp(text.data() + OpenMarkerColumn, marker.data(), marker.size()) == 0;
}

// Index of the first occurrence of `fragment` in `text`, or npos; an empty
// fragment never occurs. Candidates are found with memchr on the first byte.
size_t FindFirst(std::string_view text, std::string_view fragment) {
  if (fragment.empty() || fragment.size() > text.size()) return std::string_view::npos;
  const char* begin = text.data();
  const char* lastStart = begin + (text.size() - fragment.size());
  const char* p = begin;
  while (p <= lastStart) {
    p = static_cast<const char*>(std::memchr(p, fragment[0], lastStart - p + 1));
    if (p == nullptr) break;
    if (std::memcmp(p + 1, fragment.data() + 1, fragment.size() - 1) == 0) return p - begin;
    ++p;
  }
  return std::string_view::npos;
}

// A closing line holds fragment A, and fragment B first occurs after A's
// first occurrence. Only the two start positions are compared, so B may begin
// inside A; a B that occurs before A disqualifies the line even if it occurs
// again after A.
bool IsClosingLine(std::string_view text, std::string_view fragmentA, std::string_view fragmentB) {
  size_t a = FindFirst(text, fragmentA);
  if (a == std::string_view::npos) return false;
  size_t b = FindFirst(text, fragmentB);
  return b != std::string_view::npos && a < b;
}

// The offset as a record field; an offset of 2^32 or more ends the run with
// 201 rather than being stored wrapped.
uint32_t StorableOffset(uint64_t offset) {
  if (offset >= FirstUnstorableOffset) FailRun(201);
  return static_cast<uint32_t>(offset);
}

}  // namespace

void ExamineLogLine(LogScanState& state, LogRecordList& list, const LanguageTexts& texts,
                    const ShortString& text, uint64_t offset) {
  std::string_view line = ShortStringView(text);
  if (MarkerAtOpenColumn(line, ShortStringView(texts.openMarkerA)) ||
      MarkerAtOpenColumn(line, ShortStringView(texts.openMarkerB))) {
    state.lastOpenOffset = StorableOffset(offset);
    state.lastOpenTime = ParseLogTime(text);
  }
  if (IsClosingLine(line, ShortStringView(texts.closeFragmentA),
                    ShortStringView(texts.closeFragmentB))) {
    uint32_t closeOffset = StorableOffset(offset);
    // Decoded afresh, also on a line that was an opening line just now.
    EpochSeconds closeTime = ParseLogTime(text);
    LogRecord record;
    record.openOffset = state.lastOpenOffset;
    record.closeOffset = closeOffset;
    record.startTime = state.lastOpenTime;
    record.duration = static_cast<int32_t>(static_cast<uint32_t>(closeTime) -
                                           static_cast<uint32_t>(state.lastOpenTime));
    AppendLogRecord(list, record);
  }
}

LogRecordList RunLogPhase(const std::string& logFileName, const LanguageTexts& texts) {
  PrepareLog(logFileName);
  WriteConsoleLine("\xFB Reading log file");
  CurrentFileName = logFileName;
  OpenLog();
  LogRecordList list;
  StartLogRecordList(list);
  LogScanState state;
  ShortString text;
  while (!AtLogEnd()) {
    uint64_t offset = ReadLogLine(text);
    ExamineLogLine(state, list, texts, text, offset);
  }
  ReleaseLogBuffer();
  if (list.recordCount == 0) FailRun(9);
  return list;
}
