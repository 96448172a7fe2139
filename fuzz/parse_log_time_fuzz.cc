// Fuzz target: ParseLogTime over arbitrary short lines and current dates,
// against the timestamp rule with the date counted another way: days from the
// civil calendar rather than the year and month tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_failure.h"
#include "fuzz/integer_rule.h"
#include "logscan/timestamp.h"
#include "tests/memory_host.h"

namespace {

// Days from 1970-01-01 to the 1st of `month` in `year`, proleptic Gregorian.
int64_t DaysToFirstOfMonth(int64_t year, int64_t month) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The rule: five two-column fields at columns 1, 4, 7, 10 and 13 (shorter or
// empty where the line ends), each converted, else 0. A month later than the
// current one belongs to last year; with no current date the year is -1 or 0.
// A month outside 1-12 or a year outside 1970-2099 gives 0. The sum wraps
// modulo 2^32.
EpochSeconds TimeByTheRule(std::string_view line, int currentYear, int currentMonth) {
  int64_t field[5];
  for (size_t f = 0; f < 5; ++f) {
    size_t start = 3 * f;
    ConvertedInteger c =
        ConvertByTheRule(start < line.size() ? line.substr(start, 2) : std::string_view());
    if (c.errorPosition != 0) return 0;
    field[f] = c.value;
  }
  const int64_t day = field[0], month = field[1];
  const int64_t year = month > currentMonth ? currentYear - 1 : currentYear;
  if (month < 1 || month > 12 || year < 1970 || year > 2099) return 0;
  const int64_t seconds = (DaysToFirstOfMonth(year, month) + day - 1) * 86400 + field[2] * 3600 +
                          field[3] * 60 + field[4];
  return static_cast<EpochSeconds>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

}  // namespace

// The first three bytes pick the current date: a year from 1960 to 2119, a
// month, and now and then no date at all. The rest is the line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size - 3 > 255) return 0;
  const bool known = (data[2] & 7) != 0;
  const int year = 1960 + data[0] % 160;
  const int month = 1 + data[1] % 12;
  InstallMemoryHost();
  SetHostClock(year, month);
  if (!known) FailHostCall(HostCall::Time, 1);

  std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  ShortString line;
  AssignShortString(line, text);
  const EpochSeconds got = ParseLogTime(line);
  const EpochSeconds rule = known ? TimeByTheRule(text, year, month) : TimeByTheRule(text, 0, 0);
  if (got != rule) {
    FuzzFailure("line \"" + std::string(text) + "\" in " + std::to_string(year) + "-" +
                std::to_string(month) + (known ? "" : " (no date)") + " gives " +
                std::to_string(got) + ", rule gives " + std::to_string(rule));
  }
  return 0;
}
