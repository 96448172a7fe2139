// The log scan's examination of a line: the opening test at byte 16, the
// closing test on the first occurrences of the two fragments, and the record
// of a closing line.
#include "logscan/line_examination.h"

#include <cstring>
#include <string_view>

#include "platform/end_path.h"

namespace {

// Offsets from here on do not fit the 32-bit fields of a record.
constexpr uint64_t FirstUnstorableOffset = uint64_t{1} << 32;

// True when `marker` stands at byte 16 of `text`, exactly. An empty marker
// matches every line, an empty one included. The first byte is compared
// before the call, since most lines differ there.
bool MarkerAtOpenColumn(std::string_view text, std::string_view marker) {
  if (marker.empty()) return true;
  return text.size() >= OpenMarkerColumn + marker.size() && text[OpenMarkerColumn] == marker[0] &&
         SameBytes(text.data() + OpenMarkerColumn, marker.data(), marker.size());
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
        SameBytes(p + 1, fragment.data() + 1, fragment.size() - 1))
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

}  // namespace

LineVerdict ExamineLine(LogScanState& state, const LogScanTexts& texts, std::string_view text,
                        uint64_t offset, const PlatformDate& today, LogRecord& record) {
  // An offset of 2^32 or more cannot be stored in a record's fields, nor
  // wrapped into them.
  const bool storable = offset < FirstUnstorableOffset;
  if (MarkerAtOpenColumn(text, ShortStringView(texts.openMarkerA)) ||
      MarkerAtOpenColumn(text, ShortStringView(texts.openMarkerB))) {
    if (!storable) return LineVerdict::Unstorable;
    state.lastOpenOffset = static_cast<uint32_t>(offset);
    state.lastOpenTime = ParseLogTimeOn(text, today);
    state.anyOpening = true;
  }
  if (!IsClosingLine(text, ShortStringView(texts.closeFragmentA),
                     ShortStringView(texts.closeFragmentB)))
    return LineVerdict::Other;
  if (!storable) return LineVerdict::Unstorable;
  // Decoded afresh, also on a line that was an opening line just now.
  const EpochSeconds closeTime = ParseLogTimeOn(text, today);
  record.openOffset = state.lastOpenOffset;
  record.closeOffset = static_cast<uint32_t>(offset);
  record.startTime = state.lastOpenTime;
  record.duration = static_cast<int32_t>(static_cast<uint32_t>(closeTime) -
                                         static_cast<uint32_t>(state.lastOpenTime));
  return LineVerdict::Closing;
}

void ExamineLogLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                    std::string_view text, uint64_t offset, const PlatformDate& today) {
  LogRecord record;
  switch (ExamineLine(state, texts, text, offset, today, record)) {
    case LineVerdict::Closing:
      AppendLogRecord(list, record);
      break;
    case LineVerdict::Unstorable:
      FailRun(ErrorRangeCheck);
    case LineVerdict::Other:
      break;
  }
}
