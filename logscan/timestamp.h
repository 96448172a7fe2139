// Log timestamps: the day, month, hour, minute and second in fixed columns at
// the head of a log line, turned into seconds since 1970 on the log's own
// clock, with the year inferred from the current date.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/short_string.h"

// Signed 32-bit seconds since 1970-01-01 00:00; sums wrap modulo 2^32.
using EpochSeconds = int32_t;

struct ConvertedInteger {
  int32_t value;           // 0 on failure
  uint16_t errorPosition;  // 0 on success, else the 1-based position where conversion stopped
};

// Converts decimal or "$" hexadecimal text with leading blanks and an optional
// sign.
ConvertedInteger ConvertInteger(std::string_view text);

// Seconds for the given date and time, in wrapping 32-bit arithmetic; 0 for a
// month outside 1-12 or a year outside 1970-2099.
EpochSeconds DateToEpoch(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                         int32_t second);

// The time of the line's timestamp; 0 when a field fails to convert. The
// year is inferred from `today`: a month later than today's is last year's.
EpochSeconds ParseLogTimeOn(std::string_view line, const PlatformDate& today);

// ParseLogTimeOn with the platform's current date (GetCurrentDate), which is
// asked only once every field has converted.
EpochSeconds ParseLogTime(const ShortString& line);
