// The log phase: one pass over the log through the program's line reader,
// noting opening lines and turning every closing line into a log record
// paired with the most recent opening line.
#include "logscan/log_phase.h"

#include <cstring>
#include <string_view>

#include "logscan/line_source.h"
#include "platform/end_path.h"
#include "platform/platform.h"

namespace {

// 0-based index of byte 16, the only place an opening marker is looked for;
// bytes 1 to 15 hold the timestamp and the byte after it.
constexpr size_t OpenMarkerColumn = 15;

// Offsets from here on do not fit the 32-bit fields of a record.
constexpr uint64_t FirstUnstorableOffset = uint64_t{1} << 32;

// True when `marker` stands at byte 16 of `text`, exactly. An empty marker
// matches every line, an empty one included. The first byte is compared
// before the call, since most lines differ there.
bool MarkerAtOpenColumn(std::string_view text, std::string_view marker) {
  if (marker.empty()) return true;
  return text.size() >= OpenMarkerColumn + marker.size() && text[OpenMarkerColumn] == marker[0] &&
         std::memcmp(text.data() + OpenMarkerColumn, marker.data(), marker.size()) == 0;
}

// Index of the first occurrence of `fragment` in `text` at or after the
// candidate `from`, a place where its first byte stands, or npos. A
// candidate's last byte is compared before the rest.
size_t FindFirstFrom(std::string_view text, std::string_view fragment, const char* from) {
  const char* begin = text.data();
  const char* lastStart = begin + (text.size() - fragment.size());
  const char* p = from;
  for (;;) {
    if (p[fragment.size() - 1] == fragment.back() &&
        std::memcmp(p + 1, fragment.data() + 1, fragment.size() - 1) == 0)
      return p - begin;
    ++p;
    if (p > lastStart) return std::string_view::npos;
    p = static_cast<const char*>(std::memchr(p, fragment[0], lastStart - p + 1));
    if (p == nullptr) return std::string_view::npos;
  }
}

// Index of the first occurrence of `fragment` in `text`, or npos; an empty
// fragment never occurs. Candidates are found with memchr on the first byte;
// most lines hold none, and end the search here.
inline size_t FindFirst(std::string_view text, std::string_view fragment) {
  if (fragment.empty() || fragment.size() > text.size()) return std::string_view::npos;
  const void* first = std::memchr(text.data(), fragment[0], text.size() - fragment.size() + 1);
  if (first == nullptr) return std::string_view::npos;
  return FindFirstFrom(text, fragment, static_cast<const char*>(first));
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
  if (offset >= FirstUnstorableOffset) FailRun(ErrorRangeCheck);
  return static_cast<uint32_t>(offset);
}

// ExamineLogLine, told whether the text can hold fragment A's first byte: a
// text that cannot is no closing line and is not searched.
void ExamineLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                 const ShortString& text, uint64_t offset, bool mayHoldFragmentA) {
  std::string_view line = ShortStringView(text);
  if (MarkerAtOpenColumn(line, ShortStringView(texts.openMarkerA)) ||
      MarkerAtOpenColumn(line, ShortStringView(texts.openMarkerB))) {
    state.lastOpenOffset = StorableOffset(offset);
    state.lastOpenTime = ParseLogTime(text);
  }
  if (mayHoldFragmentA && IsClosingLine(line, ShortStringView(texts.closeFragmentA),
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

}  // namespace

void ExamineLogLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                    const ShortString& text, uint64_t offset) {
  ExamineLine(state, list, texts, text, offset, true);
}

LogRecordList RunLogPhase(const std::string& logFileName, const LogScanTexts& texts) {
  PrepareLog(logFileName);
  WriteConsoleLine("\xFB Reading log file");
  CurrentFileName = logFileName;
  OpenLog();
  LogRecordList list;
  StartLogRecordList(list);
  LogScanState state;
  ShortString text;
  // No log byte from the line at which the reader was last asked up to
  // noFragmentBefore is fragment A's first byte (the reader's buffer holds
  // one there, or ends there). A line whose text ends before it cannot be a
  // closing line and is not searched; a line whose text reaches it (also one
  // that starts past it) is searched, and the reader is asked again before
  // the next line. An empty fragment A is never looked for: it makes no line
  // a closing line.
  const std::string_view fragmentA = ShortStringView(texts.closeFragmentA);
  uint64_t noFragmentBefore = 0;
  bool askAgain = !fragmentA.empty();
  // A line can be an opening line only when a marker is empty or byte 16 of
  // the line is the first byte of a marker; most lines are neither opening
  // nor possibly closing lines and are not examined. (With an empty marker
  // every line is examined, so that one past 4 GiB ends the run with 201.)
  const std::string_view markerA = ShortStringView(texts.openMarkerA);
  const std::string_view markerB = ShortStringView(texts.openMarkerB);
  const bool everyLineMayOpen = markerA.empty() || markerB.empty();
  const char markerAStart = markerA.empty() ? 0 : markerA[0];
  const char markerBStart = markerB.empty() ? 0 : markerB[0];
  while (!AtLogEnd()) {
    if (askAgain) noFragmentBefore = NextLogOffsetOf(fragmentA[0]);
    const uint64_t offset = ReadLogLine(text);
    const bool mayHoldFragmentA = !fragmentA.empty() && offset + text.length > noFragmentBefore;
    askAgain = mayHoldFragmentA;
    const bool mayOpen = everyLineMayOpen || (text.length > OpenMarkerColumn &&
                                              (text.bytes[OpenMarkerColumn] == markerAStart ||
                                               text.bytes[OpenMarkerColumn] == markerBStart));
    if (mayOpen || mayHoldFragmentA)
      ExamineLine(state, list, texts, text, offset, mayHoldFragmentA);
  }
  ReleaseLogBuffer();
  if (list.recordCount == 0) FailRun(ErrorNoRecordsFound);
  return list;
}
