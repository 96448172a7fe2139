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

// Fields of record `k` of a buffer that starts at a record boundary.
EpochSeconds HistoryStartTime(const uint8_t* chunk, size_t k);
int32_t HistoryDuration(const uint8_t* chunk, size_t k);
void SetHistoryOffsets(uint8_t* chunk, size_t k, uint32_t openOffset, uint32_t closeOffset);
