// The comparison of two history files for brel-inspect: the records whose
// bytes differ, with their offsets before and after, and whether anything
// changed that a run never changes (bytes outside 28-35 of a record, the
// trailing bytes, the length, the signature). Neither file's signature is
// required: the comparison is of bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/history_file.h"

struct RecordDifference {
  size_t index;
  HistoryFields before;
  HistoryFields after;
  bool otherBytes;  // a byte outside 28-35 differs
};

struct HistoryDifference {
  std::vector<RecordDifference> records;  // records both files hold whose bytes differ
  uint64_t beforeSize = 0;
  uint64_t afterSize = 0;
  bool signature = false;      // the first two bytes differ (or only one file has them)
  bool trailingBytes = false;  // the bytes after the last whole record differ
};

// True when any byte or the length differs.
bool HistoryFilesDiffer(const HistoryDifference& difference);

// True when something changed that a run never changes.
bool ChangedBeyondOffsets(const HistoryDifference& difference);

// Compares the two named files, reading each front to back once; a failure
// to open or read either ends the program, naming it.
HistoryDifference CompareHistoryFiles(const std::string& beforeName, const std::string& afterName);
