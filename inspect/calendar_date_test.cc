// Tests of the dates brel-inspect reads for --today and shifts in its hint.
#include "inspect/calendar_date.h"

#include <gtest/gtest.h>

namespace {

// Checks that reading accepts only ten-character dates that exist, century leap years included,
// and that shifting by years moves 29 February only when the target year lacks it.
TEST(CalendarDate, Read) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"2026-12-20", true},   {"2024-02-29", true},  {"2000-02-29", true},  {"1900-02-29", false},
      {"2026-02-29", false},  {"2026-04-31", false}, {"2026-13-01", false}, {"2026-00-10", false},
      {"2026-01-00", false},  {"0000-01-01", false}, {"2026-1-01", false},  {"2026/01/01", false},
      {"2026-01-01x", false}, {"20260101", false},   {"", false},
  };
  for (const Case& c : cases) {
    CalendarDate date;
    EXPECT_EQ(ReadCalendarDate(c.text, date), c.valid) << c.text;
  }
  CalendarDate date;
  // The leading zero must not make the year octal or shorten it: 999 is padded back to four digits
  // when written.
  ASSERT_TRUE(ReadCalendarDate("0999-03-04", date));
  EXPECT_EQ(date.year, 999);
  EXPECT_EQ(CalendarDateText(date), "0999-03-04");
}

TEST(CalendarDate, ShiftYears) {
  EXPECT_EQ(CalendarDateText(ShiftYears({2027, 11, 30}, -1)), "2026-11-30");
  EXPECT_EQ(CalendarDateText(ShiftYears({2024, 2, 29}, 3)), "2027-02-28");
  EXPECT_EQ(CalendarDateText(ShiftYears({2024, 2, 29}, 4)), "2028-02-29");
}

}  // namespace
