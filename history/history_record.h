// The history file's layout: a 2-byte signature, then 100-byte records back to
// back. The tool reads each record's start time and duration and writes only
// its two log offset fields (bytes 28 to 35).
#pragma once

#include <cstddef>
#include <cstdint>

#include "logscan/timestamp.h"
#include "platform/platform.h"

constexpr uint16_t HistorySignature = 241;
constexpr size_t HistoryRecordSize = 100;

// Reads the 2-byte signature at the file's position (0): 100 when the file is
// shorter, 10 when the word is not 241. Leaves the position at 2.
void CheckHistorySignature(PlatformFile& file);

// Byte offsets of the fields the tool touches inside a record.
constexpr size_t HistoryStartTimeField = 8;
constexpr size_t HistoryDurationField = 12;
constexpr size_t HistoryOpenOffsetField = 28;
constexpr size_t HistoryCloseOffsetField = 32;

// A little-endian 32-bit field, read or written byte by byte so that the
// host's own byte order never matters; the compiler makes one load or store
// of each. Defined here, like the field accessors below, so that the matching
// pass, which reads two fields of every record, compiles them inline.
inline uint32_t LoadHistoryField(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreHistoryField(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Fields of record `k` of a buffer that starts at a record boundary.
inline EpochSeconds HistoryStartTime(const uint8_t* chunk, size_t k) {
  return static_cast<EpochSeconds>(
      LoadHistoryField(chunk + k * HistoryRecordSize + HistoryStartTimeField));
}

inline int32_t HistoryDuration(const uint8_t* chunk, size_t k) {
  return static_cast<int32_t>(
      LoadHistoryField(chunk + k * HistoryRecordSize + HistoryDurationField));
}

inline void SetHistoryOffsets(uint8_t* chunk, size_t k, uint32_t openOffset, uint32_t closeOffset) {
  uint8_t* record = chunk + k * HistoryRecordSize;
  StoreHistoryField(record + HistoryOpenOffsetField, openOffset);
  StoreHistoryField(record + HistoryCloseOffsetField, closeOffset);
}
