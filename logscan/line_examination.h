// The log scan's examination of a line: whether it is an opening line (a
// marker at byte 16) or a closing line (fragment B first after fragment A's
// first occurrence), and the record that a closing line appends, paired with
// the most recent opening line: the rule of a line, which the passes over a
// log (logscan/log_passes.h) run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logscan/log_record_list.h"
#include "platform/platform.h"
#include "platform/short_string.h"

// 0-based index of byte 16, the only place an opening marker is looked for
// (bytes 1 to 15 hold the timestamp and the byte after it).
constexpr size_t OpenMarkerColumn = 15;

// The texts that mark opening and closing lines, as the language phase
// fetches them.
struct LogScanTexts {
  ShortString openMarkerA;  // an opening line holds A or B from its byte 16 on
  ShortString openMarkerB;
  ShortString closeFragmentA;  // a closing line holds A, and B first after A
  ShortString closeFragmentB;
};

// The bits in which the words of type Word at `at` of `a` and of `b` differ.
template <typename Word>
inline Word DifferingBits(const char* a, const char* b, size_t at) {
  Word x;
  Word y;
  std::memcpy(&x, a + at, sizeof x);
  std::memcpy(&y, b + at, sizeof y);
  return x ^ y;
}

// True when the `count` bytes at `a` and at `b` are the same. Up to 32 are
// compared inline, in moves of eight or four bytes of which the last may
// overlap the one before: the markers and fragments are short, and a call
// costs more than their compare.
inline bool SameBytes(const char* a, const char* b, size_t count) {
  if (count > 32) return std::memcmp(a, b, count) == 0;
  if (count >= 8) {
    uint64_t diff = DifferingBits<uint64_t>(a, b, 0) | DifferingBits<uint64_t>(a, b, count - 8);
    if (count > 16)
      diff |= DifferingBits<uint64_t>(a, b, 8) | DifferingBits<uint64_t>(a, b, count - 16);
    return diff == 0;
  }
  if (count >= 4)
    return (DifferingBits<uint32_t>(a, b, 0) | DifferingBits<uint32_t>(a, b, count - 4)) == 0;
  for (size_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// What the scan remembers across lines: the most recent opening line, and
// whether there has been one.
struct LogScanState {
  uint32_t lastOpenOffset = 0;
  EpochSeconds lastOpenTime = 0;
  bool anyOpening = false;
};

// What examining a line found.
enum class LineVerdict : uint8_t {
  Other,       // no closing line (it may have been an opening line)
  Closing,     // a closing line; its record has been made
  Unstorable,  // an opening or closing line at offset 2^32 or later: the run
               // ends there with 201, and nothing was changed
};

// Examines one line: notes it in `state` when it is an opening line and
// makes `record` when it is a closing line. Timestamps take their year from `today`. Ends nothing,
// allocates nothing and asks the platform nothing, so a worker thread may call it.
LineVerdict ExamineLine(LogScanState& state, const LogScanTexts& texts, std::string_view text,
                        uint64_t offset, const PlatformDate& today, LogRecord& record);

// ExamineLine as the one-core pass acts on it: appends the record of a
// closing line to `list`; an opening or closing line at offset 2^32 or later
// ends the run with 201.
void ExamineLogLine(LogScanState& state, LogRecordList& list, const LogScanTexts& texts,
                    std::string_view text, uint64_t offset, const PlatformDate& today);
