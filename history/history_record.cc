// The history file's layout: the signature test and the little-endian fields
// of a 100-byte record, read and written byte by byte so that the host's own
// byte order never matters.
#include "history/history_record.h"

#include "driver/termination.h"

namespace {

// Byte offsets of the fields the tool touches inside a record.
constexpr size_t StartTimeField = 8;
constexpr size_t DurationField = 12;
constexpr size_t OpenOffsetField = 28;
constexpr size_t CloseOffsetField = 32;

uint32_t LoadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLittle32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

void CheckHistorySignature(PlatformFile& file) {
  uint8_t word[2];
  ReadExact(file, word, sizeof word);
  if ((word[0] | word[1] << 8) != HistorySignature) FailRun(10);
}

EpochSeconds HistoryStartTime(const uint8_t* chunk, size_t k) {
  return static_cast<EpochSeconds>(LoadLittle32(chunk + k * HistoryRecordSize + StartTimeField));
}

int32_t HistoryDuration(const uint8_t* chunk, size_t k) {
  return static_cast<int32_t>(LoadLittle32(chunk + k * HistoryRecordSize + DurationField));
}

void SetHistoryOffsets(uint8_t* chunk, size_t k, uint32_t openOffset, uint32_t closeOffset) {
  uint8_t* record = chunk + k * HistoryRecordSize;
  StoreLittle32(record + OpenOffsetField, openOffset);
  StoreLittle32(record + CloseOffsetField, closeOffset);
}
