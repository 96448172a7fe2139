// The fuzz targets' way to report a check that failed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Prints `what` and ends the fuzz run as a crash.
[[noreturn]] inline void FuzzFailure(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}
