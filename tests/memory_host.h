// The test kit's host: the platform layer's host-call table pointed at files
// held in memory, a clock that a test sets and moves on, host calls that fail
// on demand, and a note of every call. A call for a name or a handle it does
// not know reaches the real host. Unit tests, the fault-injection runs and
// the fuzz targets all use it; it needs no test framework.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The host calls, as the memory host notes and fails them. Any stands for
// every kind when calls are counted; free is never noted and never fails.
// Lock is either kind of lock (fcntl's record lock or flock); Flush is
// fdatasync.
enum class HostCall : uint8_t {
  Open,
  Read,
  Write,
  Lseek,
  Fstat,
  Stat,
  Close,
  Lock,
  Flush,
  Time,
  Localtime,
  Malloc,
  Any
};

// A file the memory host knows by its name.
struct MemoryFile {
  std::string name;
  std::string bytes;      // the file's bytes, held in memory
  bool writable = false;  // may be opened for reading and writing
  // The real file of this name serves the calls, which are only noted and
  // checked; `bytes` and the pieces, limits and interruptions below are then
  // not used.
  bool onDisk = false;
  // The data arrives in pieces: a read at the end of the data present returns
  // 0, as at the end of a file, and makes the next piece present, as when
  // another program appends to an open log. These are the ascending ends of
  // every piece but the last, which ends the bytes.
  std::vector<size_t> pieceEnds;
  size_t transferLimit = SIZE_MAX;  // the most bytes one read or write moves
  unsigned interruptEvery = 0;      // every n-th read or write fails with EINTR; 0: none does
  size_t piecesEnded = 0;           // the reads so far that met the end of a piece
};

// What a planned fault makes of its call.
struct HostFault {
  enum Kind : uint8_t {
    // The call fails with errno `value` (a close closes first); time gives
    // -1, localtime_r and malloc give null.
    Error,
    // A write (it must fall on one) takes only half its bytes (none of a
    // single byte), and its handle takes no more: later writes to it fail
    // with ENOSPC.
    ShortWrite,
    // Not a failure: the call raises the signal `value` and goes on as usual.
    RaiseSignal,
  };
  Kind kind;
  int value;
};

// One call as the memory host saw it.
struct HostCallNote {
  HostCall call;
  int8_t file;     // the index of the known file it worked on, or -1
  int handle;      // the handle it worked on (for an open, the one it gave), or -1
  uint64_t count;  // the bytes a read or write asked to move, malloc's size, or an open's flags
};

constexpr size_t MaxHostCallNotes = 16384;

// What the memory host saw since it was installed. It lives in memory shared
// with every child process forked after the first install, so that a test
// sees the calls of a run that ended in a child (a death test, a forked run).
struct MemoryHostRecord {
  uint32_t calls;  // every call noted, also past MaxHostCallNotes
  bool faultMade;  // a planned fault was made
  bool misused;    // an open asked to create or truncate, or a known file that is not writable was
                   // opened for writing or written
  HostCallNote notes[MaxHostCallNotes];
};

// Points the host-call table at the memory host, with no known files, no
// planned faults, nothing noted and the clock at 2026-05-01 12:00 local time.
void InstallMemoryHost();

// Puts the real host back.
void RestoreRealHost();

// Installs the memory host, and puts the real host back when it goes.
struct MemoryHostGuard {
  MemoryHostGuard() { InstallMemoryHost(); }
  ~MemoryHostGuard() { RestoreRealHost(); }
  MemoryHostGuard(const MemoryHostGuard&) = delete;
  MemoryHostGuard& operator=(const MemoryHostGuard&) = delete;
};

// Makes a file known from now on, with the next index (0 first), and gives
// it to be set up further; the memory host keeps it until the next install.
// A memory file starts out holding `bytes`, which writes then change. At most
// 8 files.
MemoryFile& AddMemoryFile(const std::string& name, std::string_view bytes = {});

// Makes the `n`-th call of `kind` (counted from 1 since the install; Any
// counts calls of every kind) fail as `fault`. Up to 4 faults may be planned.
void FailHostCall(HostCall kind, uint32_t n, HostFault fault = {HostFault::Error, EIO});

// Sets the clock to `hour`:00 local time on the given day. The host's own
// conversion routine gives the local date, so the platform layer's date
// cache is in use.
void SetHostClock(int year, int month, int day = 1, int hour = 12);

// Moves the clock on by `seconds`.
void AdvanceHostClock(time_t seconds);

// What the memory host saw since the install.
const MemoryHostRecord& MemoryHostSoFar();

// The count of every call of `kind` noted since the install (Any: of every
// call), on `handle` when it is not -1: bytes, a size or flags, as the note
// holds them. Its size is the number of such calls.
std::vector<uint64_t> NotedHostCalls(HostCall kind, int handle = -1);

// Where a plain reading of a memory file stands: its position and the piece
// present.
struct PieceCursor {
  size_t position = 0;
  size_t piece = 0;
};

// One block read of `count` bytes as the memory host serves it with no
// transfer limit: the bytes up to `count` or to the end of the data present.
// A read that stops short has met that end, which makes the next piece
// present. For models that read a file the way the layer's reads see it.
size_t ReadLikeABlockRead(const MemoryFile& file, PieceCursor& cursor, char* into, size_t count);
