// Platform services: file access with the sharing fallback, exact-count block
// transfers, file positions, console lines, the current date, command-line
// words, memory blocks and the process end. Declared once here; each program
// links one personality (platform/dos for brellin, platform/os2 for brel-2,
// platform/inspect for brel-inspect) and one host layer
// (platform/posix_layer on Linux), chosen when it is linked; the line
// between the two is platform/personality.h.
//
// Every operation either succeeds or ends the run through FailRun with the
// personality's error number; none returns a failure. In brellin every
// operation first checks for a pending keyboard break and ends the run through
// EndRun(EndKeyboardBreak) when one is pending; a break that comes while a
// host call waits (a lock, a FIFO's open, a pipe's read) ends the run at once.
//
// The signals that end the process (SIGHUP, SIGQUIT, SIGTERM, and in brel-2
// SIGINT) keep their effect, with two differences: one that comes during a
// file write waits until the write has returned, and the console output
// collected so far is written first, as far as it goes without waiting. A
// signal ignored when the process started stays ignored, brellin's break
// included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/end_path.h"

// The open mode every open reads: bits 0-2 access (0 read only, 2 read and
// write), bits 4-6 sharing (0 compatibility, 4 deny none). OpenShared leaves
// the value of its last attempt here; it only ever holds 0x40, 0x00, 0x42 or
// 0x02. The host has no share modes, so only the access bits reach it.
extern uint16_t DefaultOpenMode;

// A file bound to a name. `handle` is -1 while the file is closed; `position`
// is the byte position of the next transfer, kept by the layer and updated by
// every read, write and move, so asking for it makes no system call.
struct PlatformFile {
  std::string name;
  // The host's handle: a descriptor, or a Win32 handle, whose value for none
  // (INVALID_HANDLE_VALUE) is -1 too.
  intptr_t handle = -1;
  uint64_t position = 0;
  // Whether the open found a regular file, whose bytes can be read at any
  // position, and its size then.
  bool regular = false;
  uint64_t sizeAtOpen = 0;
};

// Texts that differ between the two programs.
struct ProgramTexts {
  std::string_view bannerLine;  // "Quovel adjusting utility, version 1.0" or ".../2, ..."
  std::string_view usageLine;   // bell byte, then "Usage: <program> <log> <history> [<language>]"
};
extern const ProgramTexts PlatformProgramTexts;

// Sets up the process, before anything else: /dev/null on each closed
// standard descriptor, the identity of standard output and standard error,
// console mode (terminal or collected), 203 for every allocation that fails,
// SIGPIPE and SIGXFSZ ignored, the ending signals, the fault handlers, and in
// brellin the keyboard-break handler. Called once, before any output.
void StartPlatform();

// The history file's name, as the command line gives it, told before any
// console text can have gone out: a standard output or standard error that
// is the file it names (a regular file: same device and inode) gets no
// console text from then on, the last-resort line included, so that nothing
// reaches the history file even when the run fails before its history phase.
// No error: a name that cannot be looked at names no standard stream.
void NoteHistoryName(const std::string& name);

// The command-line words: the text the platform's shell would hand over (one
// blank, then argv[1] onwards joined by single blanks; empty with no
// arguments), cut by SplitCommandWords.
std::vector<std::string> GetCommandWords(int argc, char** argv);

// Cuts a command text into words by this platform's rule. brellin: any run of
// bytes 0x00-0x20 separates words. brel-2: the first byte is skipped, a single
// separator ends a word and the first empty word ends the list.
std::vector<std::string> SplitCommandWords(std::string_view commandText);

// Binds `file` to `name`, held whole. No system call; the file is closed.
void BindFile(PlatformFile& file, const std::string& name);

// Opens an existing file for reading: first with DefaultOpenMode 0x40, then,
// if that attempt fails for any reason, with 0x00. The run ends with the
// second attempt's error. The file is positioned at 0.
void OpenShared(PlatformFile& file);

// Opens an existing file for reading and writing with the mode the history
// phase settled on (brellin: DefaultOpenMode; brel-2: 2 OR DefaultOpenMode).
// One attempt. The file is positioned at 0. A file that is not a regular
// file, that this run has opened for reading (through any name), or that is
// the run's standard output or standard error, is refused with 5 before
// anything is read or written (the console text that would go to it is then
// dropped). The run then waits for an exclusive lock on the whole file of
// each kind, the open-file-description lock and then the flock() lock, both
// held until the process ends (a file system that cannot take a kind leaves
// the file without it).
void OpenForUpdate(PlatformFile& file);

// Why OpenForUpdate refuses a file with 5.
enum class UpdateRefusal {
  None,
  NotRegularFile,   // a FIFO, socket, device or directory
  FileReadThisRun,  // a file this run has opened for reading, through any name
};

// The check OpenForUpdate makes of the file `name` names before it opens it,
// made here without opening it: why it refuses that file, or None. For
// FileReadThisRun `readName` is set to the name this run last opened the file
// by. The run ends with the mapped error when the name cannot be looked at,
// as OpenForUpdate's does.
UpdateRefusal RefusalBeforeUpdate(const std::string& name, std::string& readName);

// What the host tells of a lock that would make OpenForUpdate's locks wait
// on `file`: one another open file holds, of either kind, but for one a
// descriptor this process inherited on the file holds (a run takes that as
// its own). Takes no lock, and so needs no write access.
struct UpdateLockState {
  bool held = false;              // such a lock is held
  const char* lock = "";          // then what it is: "an fcntl() lock" or "a flock() lock"
  long pid = 0;                   // and its holder's process id, or 0 where the host does not tell
  const char* unknown = nullptr;  // a lock the host cannot tell of ("a flock() lock", no /proc)
};
UpdateLockState UpdateLockStateOf(const PlatformFile& file);

// The text line reader's open of the log (brel-2's), one attempt with
// DefaultOpenMode unchanged (read only). Both personalities have it, so that
// a program may link both line readers.
void OpenTextForReading(PlatformFile& file);

// The history phase's step before OpenForUpdate: brellin adds 2 to
// DefaultOpenMode (read only becomes read and write, same sharing); brel-2
// changes nothing, since its OpenForUpdate adds the access itself.
void PrepareUpdateMode();

// Reads up to `count` bytes at the file's position, looping over partial
// reads and EINTR until `count` or end of file. Returns the number read; fewer
// than `count` means end of file. A count of 0 makes no system call.
size_t ReadBlock(PlatformFile& file, void* buffer, size_t count);

// What ReadBlockAt met.
struct PositionedRead {
  size_t count;       // bytes read; fewer than asked at end of file, 0 after a failure
  ErrorNumber error;  // 0, or the number ReadBlock would have ended the run with
  bool breakPending;  // brellin: a keyboard break is pending, and nothing was read
};

// For the worker threads of the split log pass, which never end the run:
// reads up to `count` bytes at byte `position` of the open regular file,
// looping over partial reads and EINTR until `count` or end of file, and
// leaves the file's position as it was. Several threads may read one file at
// once. The run's own thread decides what a failure or a break means.
PositionedRead ReadBlockAt(const PlatformFile& file, uint64_t position, void* buffer, size_t count);

// The number of processors this process may run on (its CPU affinity); at
// least 1.
unsigned UsableProcessorCount();

// Reads exactly `count` bytes; end of file first ends the run with 100.
void ReadExact(PlatformFile& file, void* buffer, size_t count);

// Writes exactly `count` bytes, looping over partial writes; a write that
// cannot take them all ends the run with 101 (or the mapped host error). A
// write that would reach past the process's file-size limit ends the run
// with 101 before any of it is written. A count of 0 makes no system call.
void WriteExact(PlatformFile& file, const void* buffer, size_t count);

// Makes the bytes written to `file` reach its storage (fdatasync), so that a
// run says its work is complete only once it is on disk. Any failure ends
// the run with 101: written bytes may be lost. A keyboard break ends the wait.
void FlushFile(PlatformFile& file);

// Moves the file position to `position` bytes from the start.
void MoveFilePosition(PlatformFile& file, uint64_t position);

// The file's position, as kept by the layer: no system call.
uint64_t FilePosition(const PlatformFile& file);

// The file's length in bytes.
uint64_t FileSize(PlatformFile& file);

// Closes the file and releases its handle.
void CloseFile(PlatformFile& file);

// Writes `text` and then CR LF to standard output.
void WriteConsoleLine(std::string_view text);

// Writes `text` to standard output with no line end.
void WriteConsoleText(std::string_view text);

// The local date's year and month. brel-2 gives year 0, month 0 when the host
// cannot tell the date.
struct PlatformDate {
  uint16_t year;
  uint16_t month;
};
PlatformDate GetCurrentDate();

// The local date as GetCurrentDate finds it, into `date`; false when the
// host cannot tell it. Checks for no keyboard break and never ends the run.
bool TellCurrentDate(PlatformDate& date);

// A block of `size` bytes from the heap; the run ends with 203 when none can
// be had.
void* GetMemoryBlock(size_t size);

// GetMemoryBlock, but null when no block can be had: the run goes on, for a
// caller that can do with less (the split log pass).
void* TryGetMemoryBlock(size_t size);

// Gives a block back; the run ends with 204 when it was never handed out.
void ReleaseMemoryBlock(void* block);

// Writes all collected console output, then ends the process with the status
// of `number` (ExitStatusOf). When the collected output cannot be written, it
// ends through EndProcessLastResort with the number of that failure. The end
// hook ends the process here.
[[noreturn]] void EndProcess(ErrorNumber number);
