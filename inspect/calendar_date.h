// Calendar dates as brel-inspect reads and writes them: "YYYY-MM-DD" for
// --today and in its explanations, on the proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string>

// A calendar date.
struct CalendarDate {
  int year;
  int month;  // 1-12
  int day;    // 1-31
};

// The years a log line may take: outside them a line gets no time.
constexpr int FirstLogYear = 1970;
constexpr int LastLogYear = 2099;

// Reads "YYYY-MM-DD" as a date that exists (year 1 on); false for anything
// else.
bool ReadCalendarDate(const std::string& text, CalendarDate& date);

// "YYYY-MM-DD".
std::string CalendarDateText(const CalendarDate& date);

// The date of the day `days` after 1970-01-01 (before it when negative).
CalendarDate CalendarDateOfDay(int64_t days);

// The date of a time in seconds since 1970-01-01 00:00:00 on the log's clock.
CalendarDate CalendarDateOfTime(int64_t seconds);

// Days from 1970-01-01 to `date`, negative before it.
int64_t CalendarDateDays(const CalendarDate& date);

// `date` moved by `years`; 29 February becomes the 28th in a common year.
CalendarDate ShiftYears(CalendarDate date, int64_t years);
