// The test kit's comparison of whole outputs and files.
#include "tests/byte_comparison.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Bytes shown on either side of the first difference.
constexpr size_t WindowBefore = 16;
constexpr size_t WindowAfter = 24;

// A history's signature and the size of one of its records.
constexpr std::string_view HistorySignature("\xF1\x00", 2);
constexpr size_t HistoryRecordSize = 100;

// `bytes[from, from + count)` as a C-like literal: printable ASCII as it is,
// CR, LF, tab, quote and backslash escaped, every other byte as \xHH.
std::string Escaped(std::string_view bytes, size_t from, size_t count) {
  std::string text = "\"";
  for (size_t i = from; i < std::min(bytes.size(), from + count); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          text += static_cast<char>(c);
        } else {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          text += hex;
        }
    }
  }
  text += '"';
  if (from + count < bytes.size()) text += "...";
  return text;
}

}  // namespace

::testing::AssertionResult BytesAgree(const char* actualText, const char* expectedText,
                                      std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto [actualAt, expectedAt] =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const size_t at = static_cast<size_t>(actualAt - actual.begin());
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  result << actualText << " and " << expectedText << " differ\n"
         << "  lengths: " << actual.size() << " and " << expected.size() << " bytes\n"
         << "  first difference at byte " << at;
  if (at == std::min(actual.size(), expected.size())) {
    result << " (" << (actual.size() < expected.size() ? actualText : expectedText)
           << " ends there)";
  }
  if (actual.starts_with(HistorySignature) && expected.starts_with(HistorySignature) &&
      at >= HistorySignature.size()) {
    // A record is whole on both sides only below the shorter's last one.
    const size_t inRecords = at - HistorySignature.size();
    const size_t wholeRecords =
        (std::min(actual.size(), expected.size()) - HistorySignature.size()) / HistoryRecordSize;
    if (inRecords / HistoryRecordSize < wholeRecords) {
      result << ", in record " << inRecords / HistoryRecordSize << " at its byte "
             << inRecords % HistoryRecordSize;
    } else {
      result << ", after the " << wholeRecords << " whole records of the shorter";
    }
  }
  const size_t from = at > WindowBefore ? at - WindowBefore : 0;
  const size_t count = at - from + WindowAfter;
  result << "\n  from byte " << from << ":\n"
         << "    actual:   " << Escaped(actual, from, count) << "\n"
         << "    expected: " << Escaped(expected, from, count);
  return result;
}
