// Calendar dates as brel-inspect reads and writes them.
#include "inspect/calendar_date.h"

#include <cstdio>

namespace {

// The days of `month` (1-12) of `year`, on the Gregorian rule for leap
// years.
int DaysInMonth(int year, int month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return Days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

bool ReadCalendarDate(const std::string& text, CalendarDate& date) {
  // The length test comes first, so the indexing below stays within ten characters, and std::stoi
  // later sees only digits and cannot throw.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  date.year = std::stoi(text.substr(0, 4));
  date.month = std::stoi(text.substr(5, 2));
  date.day = std::stoi(text.substr(8, 2));
  // `date` is already overwritten here, so its value counts only on true. The month range is
  // tested before DaysInMonth, which indexes its table with it.
  return date.year >= 1 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= DaysInMonth(date.year, date.month);
}

std::string CalendarDateText(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// By eras of 400 years of the proleptic Gregorian calendar.
CalendarDate CalendarDateOfDay(int64_t days) {
  days += 719468;  // days from 0000-03-01 to 1970-01-01
  // Division truncates toward zero, so negative days are shifted to round down: -1 gives era -1
  // and day 146096 of it.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365: the last day, 146096, becomes 145999 and gives
  // year 399, not 400.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Day 31 gives 157 / 153 = 1, April, and the next line makes it the 1st.
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
  CalendarDate date;
  date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February close a year begun in March, so they add one: 1970-01-01 falls in shifted
  // year 1969.
  date.year = static_cast<int>(static_cast<int64_t>(yearOfEra) + era * 400 + (date.month <= 2));
  return date;
}

CalendarDate CalendarDateOfTime(int64_t seconds) {
  // Rounds down before 1970: -1 gives day -1, while -86400 divides evenly and also gives -1.
  return CalendarDateOfDay(seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0));
}

CalendarDate ShiftYears(CalendarDate date, int64_t years) {
  date.year += static_cast<int>(years);
  if (date.day > DaysInMonth(date.year, date.month)) date.day = DaysInMonth(date.year, date.month);
  return date;
}

int64_t CalendarDateDays(const CalendarDate& date) {
  // By eras of 400 years from 0000-03-01, so that a leap day ends its year.
  const int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Inverse of the month step in CalendarDateOfDay: 1 March gives 0, 1 January 306.
  const int64_t dayOfYear =
      (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}
