// The comparison of two history files.
#include "inspect/history_diff.h"

#include <cstring>

#include "history/history_record.h"

namespace {

// True when the records differ outside the two offset fields.
bool OtherBytesDiffer(const uint8_t* a, const uint8_t* b) {
  // The bytes before the open offset (0 to 27) and those after the close offset (36 to 99) are
  // compared apart, so a change in bytes 28 to 35 alone gives false.
  return std::memcmp(a, b, HistoryOpenOffsetField) != 0 ||
         std::memcmp(a + HistoryCloseOffsetField + 4, b + HistoryCloseOffsetField + 4,
                     HistoryRecordSize - HistoryCloseOffsetField - 4) != 0;
}

}  // namespace

// A record that only the longer file holds is not counted in `differing`; the sizes show it.
bool HistoryFilesDiffer(const HistoryDifference& difference) {
  return difference.differing != 0 || difference.beforeSize != difference.afterSize ||
         difference.signature || difference.trailingBytes;
}

// `differing` alone does not count here: five records changed only in their offsets make
// HistoryFilesDiffer true and this false.
bool ChangedBeyondOffsets(const HistoryDifference& difference) {
  return difference.beforeSize != difference.afterSize || difference.signature ||
         difference.trailingBytes || difference.otherBytesCount != 0;
}

HistoryDifference CompareHistoryFiles(const std::string& beforeName, const std::string& afterName,
                                      const std::function<void(const RecordDifference&)>& sink) {
  HistoryDifference difference;
  HistoryReader before, after;
  OpenHistoryReader(before, beforeName);
  OpenHistoryReader(after, afterName);
  uint8_t beforeHead[2], afterHead[2];
  // The heads must be read before the first record, since each reader only moves forward and its
  // records start where the head ended.
  const size_t beforeHeadSize = ReadHistoryHead(before, beforeHead);
  const size_t afterHeadSize = ReadHistoryHead(after, afterHead);
  // The counts are compared first, so memcmp sees only bytes that both reads filled in.
  difference.signature =
      beforeHeadSize != afterHeadSize || std::memcmp(beforeHead, afterHead, beforeHeadSize) != 0;
  // The sizes are added up from what is read: 2 signature bytes, 3 records and 7 trailing bytes
  // make 309.
  difference.beforeSize = beforeHeadSize;
  difference.afterSize = afterHeadSize;
  // Once a reader has no record left it gives none again, so the loop reads
  // on in the longer file until both have ended.
  for (uint64_t index = 0;; ++index) {
    const uint8_t* a = NextHistoryRecord(before);
    const uint8_t* b = NextHistoryRecord(after);
    if (a == nullptr && b == nullptr) break;
    if (a != nullptr) difference.beforeSize += HistoryRecordSize;
    if (b != nullptr) difference.afterSize += HistoryRecordSize;
    if (a == nullptr || b == nullptr || std::memcmp(a, b, HistoryRecordSize) == 0) continue;
    const RecordDifference record = {index, ReadHistoryFields(a), ReadHistoryFields(b),
                                     OtherBytesDiffer(a, b)};
    difference.differing += 1;
    if (record.otherBytes) {
      if (difference.otherBytesRecords.size() < KeptOtherBytesRecords) {
        difference.otherBytesRecords.push_back(index);
      }
      difference.otherBytesCount += 1;
    }
    sink(record);
  }
  size_t aTrailing, bTrailing;
  const uint8_t* aBytes = HistoryTrailingBytes(before, aTrailing);
  const uint8_t* bBytes = HistoryTrailingBytes(after, bTrailing);
  // Unequal counts settle it before memcmp, which would otherwise run past the shorter tail.
  difference.trailingBytes = aTrailing != bTrailing || std::memcmp(aBytes, bBytes, aTrailing) != 0;
  difference.beforeSize += aTrailing;
  difference.afterSize += bTrailing;
  // The trailing bytes lie in the readers' chunks, so closing has to wait until they are compared.
  CloseHistoryReader(before);
  CloseHistoryReader(after);
  return difference;
}
