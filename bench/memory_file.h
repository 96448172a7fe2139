// Serves a file from memory through the platform layer's host-call table, so
// that a microbenchmark measures a line reader and not the kernel's copy.
#pragma once

#include <string>

// The name that, once ServeFileFromMemory has run, opens `bytes` instead of a
// file on disk.
extern const char MemoryFileName[];

// Makes every later open of MemoryFileName read `bytes` from their start; the
// string must outlive those reads. Other names and handles reach the host.
void ServeFileFromMemory(const std::string& bytes);
