// The comparison of two history files.
#include "inspect/history_diff.h"

#include <cstring>

#include "history/history_record.h"

namespace {

// True when the records differ outside the two offset fields.
bool OtherBytesDiffer(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, HistoryOpenOffsetField) != 0 ||
         std::memcmp(a + HistoryCloseOffsetField + 4, b + HistoryCloseOffsetField + 4,
                     HistoryRecordSize - HistoryCloseOffsetField - 4) != 0;
}

// Counts the bytes left in a reader after its whole records and trailing
// bytes: the records one file holds beyond the other's.
uint64_t BytesLeft(HistoryReader& reader) {
  uint64_t count = 0;
  while (NextHistoryRecord(reader) != nullptr) count += HistoryRecordSize;
  size_t trailing;
  HistoryTrailingBytes(reader, trailing);
  return count + trailing;
}

}  // namespace

bool HistoryFilesDiffer(const HistoryDifference& difference) {
  return !difference.records.empty() || difference.beforeSize != difference.afterSize ||
         difference.signature || difference.trailingBytes;
}

bool ChangedBeyondOffsets(const HistoryDifference& difference) {
  if (difference.beforeSize != difference.afterSize || difference.signature ||
      difference.trailingBytes)
    return true;
  for (const RecordDifference& record : difference.records) {
    if (record.otherBytes) return true;
  }
  return false;
}

HistoryDifference CompareHistoryFiles(const std::string& beforeName, const std::string& afterName) {
  HistoryDifference difference;
  HistoryReader before, after;
  OpenHistoryReader(before, beforeName);
  OpenHistoryReader(after, afterName);
  uint8_t beforeHead[2], afterHead[2];
  const size_t beforeHeadSize = ReadHistoryHead(before, beforeHead);
  const size_t afterHeadSize = ReadHistoryHead(after, afterHead);
  difference.signature =
      beforeHeadSize != afterHeadSize || std::memcmp(beforeHead, afterHead, beforeHeadSize) != 0;
  difference.beforeSize = beforeHeadSize;
  difference.afterSize = afterHeadSize;
  for (size_t index = 0;; ++index) {
    const uint8_t* a = NextHistoryRecord(before);
    const uint8_t* b = NextHistoryRecord(after);
    if (a == nullptr || b == nullptr) {
      // One file may hold more records than the other, or trailing bytes.
      size_t aTrailing = 0, bTrailing = 0;
      const uint8_t* aBytes = a == nullptr ? HistoryTrailingBytes(before, aTrailing) : nullptr;
      const uint8_t* bBytes = b == nullptr ? HistoryTrailingBytes(after, bTrailing) : nullptr;
      if (a != nullptr) aTrailing = HistoryRecordSize + BytesLeft(before);
      if (b != nullptr) bTrailing = HistoryRecordSize + BytesLeft(after);
      difference.trailingBytes =
          a == nullptr && b == nullptr &&
          (aTrailing != bTrailing || std::memcmp(aBytes, bBytes, aTrailing) != 0);
      difference.beforeSize += index * HistoryRecordSize + aTrailing;
      difference.afterSize += index * HistoryRecordSize + bTrailing;
      break;
    }
    if (std::memcmp(a, b, HistoryRecordSize) != 0) {
      difference.records.push_back(
          {index, ReadHistoryFields(a), ReadHistoryFields(b), OtherBytesDiffer(a, b)});
    }
  }
  CloseHistoryReader(before);
  CloseHistoryReader(after);
  return difference;
}
