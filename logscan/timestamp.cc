// Log timestamps: cuts the five two-column fields at the head of a log line,
// converts them, infers the year from the current date and adds up table
// values in wrapping 32-bit arithmetic.
#include "logscan/timestamp.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int32_t FirstTableYear = 1970;
constexpr int32_t LastTableYear = 2099;
constexpr uint32_t SecondsPerDay = 86400;

// Seconds from 1970-01-01 00:00 to the 1st of January of each year 1970-2099,
// reduced modulo 2^32 into the signed range (every entry from 2039 on is
// negative). A year is a leap year when it is divisible by 4, which is the
// Gregorian rule throughout the table.
constexpr std::array<int32_t, LastTableYear - FirstTableYear + 1> MakeYearStartTable() {
  std::array<int32_t, LastTableYear - FirstTableYear + 1> table{};
  uint32_t days = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<int32_t>(days * SecondsPerDay);
    days += (FirstTableYear + i) % 4 == 0 ? 366 : 365;
  }
  return table;
}
constexpr auto YearStartTable = MakeYearStartTable();

// Days of the year before the 1st of each month: row 0 a common year, row 1 a
// leap year; column 0 is January.
constexpr int32_t DaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// Columns of the five fields (0-based first byte of each two-byte field):
// day, month, hour, minute, second. The bytes between them are not examined.
constexpr size_t FieldStarts[5] = {0, 3, 6, 9, 12};
constexpr size_t FieldWidth = 2;

// The value of a hexadecimal digit, or -1 for any other byte.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// The failed result: value 0, stopped at 0-based index `index`.
ConvertedInteger ConversionFailure(size_t index) {
  return {0, static_cast<uint16_t>(index + 1)};
}

}  // namespace

ConvertedInteger ConvertInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return ConversionFailure(i);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == text.size()) return ConversionFailure(i);
  }
  uint32_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return ConversionFailure(i);
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0) return ConversionFailure(i);
      // A digit may not push a set bit out of the 32 bits.
      if ((magnitude & 0xF0000000u) != 0) return ConversionFailure(i);
      magnitude = (magnitude << 4) | static_cast<uint32_t>(digit);
    }
  } else {
    // With a minus sign the magnitude may reach 2^31 (-2147483648).
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < text.size(); ++i) {
      if (!IsDecimalDigit(text[i])) return ConversionFailure(i);
      uint32_t digit = static_cast<uint32_t>(text[i] - '0');
      if (magnitude > (limit - digit) / 10) return ConversionFailure(i);
      magnitude = magnitude * 10 + digit;
    }
  }
  return {static_cast<int32_t>(negative ? 0u - magnitude : magnitude), 0};
}

EpochSeconds DateToEpoch(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                         int32_t second) {
  if (month < 1 || month > 12 || year < FirstTableYear || year > LastTableYear) return 0;
  const bool leap = (year & 3) == 0;
  const uint32_t days =
      static_cast<uint32_t>(day) - 1 + static_cast<uint32_t>(DaysBeforeMonth[leap][month - 1]);
  const uint32_t seconds = days * SecondsPerDay +
                           static_cast<uint32_t>(YearStartTable[year - FirstTableYear]) +
                           static_cast<uint32_t>(hour) * 3600 + static_cast<uint32_t>(minute) * 60 +
                           static_cast<uint32_t>(second);
  return static_cast<EpochSeconds>(seconds);
}

namespace {

// Eight bytes of `text` from `at`, the first in the low byte.
uint64_t EightBytesAt(std::string_view text, size_t at) {
  uint64_t eight;
  std::memcpy(&eight, text.data() + at, 8);
  if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
  return eight;
}

// The five fields of a line whose ten field bytes are all digits, the form of
// nearly every timestamp, into `fields`; false, with `fields` unchanged, for
// any other line. The fields' 14 bytes are taken as two words of eight,
// bytes 0-7 (day, month, hour) and 6-13 (hour, minute, second), in each of
// which the fields stand at bytes 0-1, 3-4 and 6-7, and converted in each
// word at once with one branch. A digit after a separator byte of 0xCA or
// more may look like none; such a line goes field by field.
bool ConvertDigitFields(std::string_view text, int32_t (&fields)[5]) {
  if (text.size() < FieldStarts[4] + FieldWidth) return false;
  constexpr uint64_t tensBytes = 0x00FF'0000'FF00'00FF;
  constexpr uint64_t onesBytes = tensBytes << 8;
  constexpr uint64_t fieldBytes = tensBytes | onesBytes;
  constexpr uint64_t everyByte = 0x0101'0101'0101'0101;
  // A digit becomes 0-9; a byte is no digit when its high half is not 0,
  // or when adding 6 carries into it.
  const uint64_t digits[2] = {EightBytesAt(text, 0) ^ '0' * everyByte,
                              EightBytesAt(text, FieldStarts[2]) ^ '0' * everyByte};
  uint64_t notDigits = 0;
  for (uint64_t word : digits)
    notDigits |= (word | (word + 6 * everyByte)) & 0xF0 * everyByte & fieldBytes;
  if (notDigits != 0) return false;
  uint32_t pairs[6];
  for (size_t w = 0; w < 2; ++w) {
    // Each field's value, below 100, in its tens byte.
    const uint64_t sums = (digits[w] & tensBytes) * 10 + ((digits[w] & onesBytes) >> 8);
    for (size_t f = 0; f < 3; ++f)
      pairs[w * 3 + f] = static_cast<uint32_t>(sums >> (24 * f)) & 0xFF;
  }
  // pairs[2] and pairs[3] are both the hour.
  const uint32_t values[5] = {pairs[0], pairs[1], pairs[3], pairs[4], pairs[5]};
  for (size_t f = 0; f < 5; ++f) fields[f] = static_cast<int32_t>(values[f]);
  return true;
}

// ParseLogTimeOn, or with `today` null ParseLogTime.
EpochSeconds ParseLogTimeWith(std::string_view text, const PlatformDate* today) {
  int32_t fields[5];
  if (!ConvertDigitFields(text, fields)) {
    for (size_t f = 0; f < 5; ++f) {
      // A line that ends inside a field gives a shorter or an empty field.
      const size_t start = FieldStarts[f];
      const ConvertedInteger converted =
          ConvertInteger(start < text.size() ? text.substr(start, FieldWidth) : std::string_view());
      if (converted.errorPosition != 0) return 0;
      fields[f] = converted.value;
    }
  }
  const int32_t day = fields[0], month = fields[1];
  // The log carries no year: a month later than the current one belongs to
  // last year.
  const PlatformDate date = today != nullptr ? *today : GetCurrentDate();
  const int32_t year = month > static_cast<int32_t>(date.month) ? date.year - 1 : date.year;
  return DateToEpoch(day, month, year, fields[2], fields[3], fields[4]);
}

}  // namespace

EpochSeconds ParseLogTimeOn(std::string_view text, const PlatformDate& today) {
  return ParseLogTimeWith(text, &today);
}

EpochSeconds ParseLogTime(const ShortString& line) {
  return ParseLogTimeWith(ShortStringView(line), nullptr);
}
