// An in-memory host for the fuzz targets: one named file whose bytes live in
// memory, served to the platform layer through its host-call table, and a
// fixed date. The file's data arrives in pieces: a host read at the end of
// the data present returns 0, as at the end of a file, and makes the next
// piece present, as when another program appends to an open log. Each host
// read or write also moves at most `transferLimit` bytes, and every
// `interruptEvery`-th read fails with EINTR; the layer must hide both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MemoryFile {
  std::string name;
  std::string bytes;
  std::vector<size_t>
      pieceEnds;  // ascending ends of every piece but the last, which ends the bytes
  size_t transferLimit = SIZE_MAX;  // the most bytes one host read or write moves
  unsigned interruptEvery = 0;      // every n-th host read fails with EINTR; 0: none does
  bool writable = false;            // may be opened for reading and writing
};

// What the layer did to the file while the memory host served it.
struct MemoryHostRecord {
  unsigned opens = 0;
  unsigned writes = 0;
  bool misused =
      false;  // an open that asked to create or truncate, or write access to a read-only file
};

// Serves `file` (and the date below) until the next call; every other host
// call goes to the real host. The record starts empty.
void InstallMemoryHost(MemoryFile& file);

// The record since InstallMemoryHost.
const MemoryHostRecord& MemoryHostSoFar();

// The date the host tells: `year` and `month` (1-12), or no date at all.
void SetMemoryHostDate(int year, int month, bool known);

// Where a plain reading of a file stands: its position and the piece present.
struct PieceCursor {
  size_t position = 0;
  size_t piece = 0;
};

// The model of one block read of `count` bytes, as a DOS or OS/2 read gives
// it: the bytes up to `count` or to the end of the data present. A read that
// stops short has met that end, which makes the next piece present.
size_t ReadLikeABlockRead(const MemoryFile& file, PieceCursor& cursor, char* into, size_t count);

// Prints `what` and ends the fuzz run as a crash.
[[noreturn]] void FuzzFailure(const std::string& what);
