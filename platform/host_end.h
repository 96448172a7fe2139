// The two host routines the end path stands on, which each host layer
// defines (platform/posix_layer.cc, platform/win32_layer.cc). Both are safe
// in a signal handler and take no memory.
#pragma once

#include <cstddef>

// Writes `count` bytes to standard error, over partial writes and
// interruptions, as far as they go; nothing is left to tell the user if even
// this fails.
void WriteStandardErrorAtOnce(const char* bytes, size_t count);

// Ends the process at once with `status`, writing nothing more.
[[noreturn]] void ExitProcessAtOnce(int status);
