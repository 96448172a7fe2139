// The comparison of two history files for brel-inspect: the records whose
// bytes differ, with their offsets before and after, and whether anything
// changed that a run never changes (bytes outside 28-35 of a record, the
// trailing bytes, the length, the signature). Neither file's signature is
// required: the comparison is of bytes. Both files are read front to back
// once, side by side, and each differing record is handed on as it is found.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inspect/history_file.h"

struct RecordDifference {
  uint64_t index;
  HistoryFields before;
  HistoryFields after;
  bool otherBytes;  // a byte outside 28-35 differs
};

// At most this many records whose other bytes differ are kept by index; all
// are counted.
constexpr size_t KeptOtherBytesRecords = 20;

struct HistoryDifference {
  uint64_t differing = 0;                   // records both files hold whose bytes differ
  std::vector<uint64_t> otherBytesRecords;  // the first of them whose other bytes differ
  uint64_t otherBytesCount = 0;             // how many those are
  uint64_t beforeSize = 0;
  uint64_t afterSize = 0;
  bool signature = false;      // the first two bytes differ (or only one file has them)
  bool trailingBytes = false;  // the bytes after each file's last whole record differ
};

// True when any byte or the length differs.
bool HistoryFilesDiffer(const HistoryDifference& difference);

// True when something changed that a run never changes.
bool ChangedBeyondOffsets(const HistoryDifference& difference);

// Compares the two named files, handing each record both hold whose bytes
// differ to `sink`, in file order; a failure to open or read either ends the
// program, naming it. The trailing bytes are those after each file's own
// last whole record, compared also when the files hold different numbers of
// records.
HistoryDifference CompareHistoryFiles(const std::string& beforeName, const std::string& afterName,
                                      const std::function<void(const RecordDifference&)>& sink);
