// Test support: a host clock that gives a chosen local year and month,
// installed in the host-call table, and a count of how often it was read.
#pragma once

#include <ctime>

#include "platform/host_calls.h"

// The local date the fake clock gives, and how often it was read.
inline int FakeClockYear = 0;
inline int FakeClockMonth = 0;
inline int FakeClockReads = 0;

inline time_t FakeClockTime(time_t* now) {
  ++FakeClockReads;
  if (now != nullptr) *now = 0;
  return 0;
}

inline struct tm* FakeClockLocaltime(const time_t*, struct tm* result) {
  ++FakeClockReads;
  *result = {};
  result->tm_year = FakeClockYear - 1900;
  result->tm_mon = FakeClockMonth - 1;
  result->tm_mday = 1;
  result->tm_hour = 12;
  return result;
}

// Makes the host clock give `year` and `month` from now on, with the count of
// reads at 0. Restore the real clock with `Host = RealHostCalls`.
inline void UseFakeClock(int year, int month) {
  FakeClockYear = year;
  FakeClockMonth = month;
  FakeClockReads = 0;
  Host.time = FakeClockTime;
  Host.localtime_r = FakeClockLocaltime;
}
