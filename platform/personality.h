// Internal to the platform layer: the line between a personality and a host.
// A personality (platform/dos for brellin, platform/os2 for brel-2,
// platform/inspect for brel-inspect) is what a program is whatever it runs
// on: its texts, its word rule, its open modes, its numbers for the host's
// failures and what its interrupt key does. A host layer
// (platform/posix_layer over POSIX, platform/win32_layer over Win32) is what
// the program runs on: its calls, and its error codes classed as the
// failures below, which the personality numbers. Each program links one
// personality and one host layer; nothing here names a host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/end_path.h"
#include "platform/platform.h"

// The host conditions the personalities number, whatever the host calls
// them. Each host layer classes its own error codes as these.
enum class HostFailure {
  FileNotFound,      // the name's directory exists, the file does not
  PathNotFound,      // a directory of the name is missing or is no directory
  NameTooLong,       // the name, or a part of it, is too long for the host
  TooManyOpenFiles,  // the process or the system may open no more files
  AccessDenied,      // no permission, a directory, a file in use
  BadHandle,         // the handle is not open
  SharingViolation,  // another program has the file open in a way this open excludes
  LockViolation,     // another program holds a lock on the bytes
  ReadOnlyMedium,    // the medium is write-protected or mounted read only
  NoDevice,          // the device is not there
  WriteIncomplete,   // the medium is full, or a write took no bytes
  BrokenPipe,        // a write to a pipe whose reader has gone
  Other,             // an input/output error, and anything else
};

// What a personality's interrupt key (Ctrl-C, and where the host has it
// Ctrl-Break) does.
enum class InterruptRule {
  KeyboardBreak,  // brellin: a break, taken at the next platform call (KeyboardBreakCame)
  EndingSignal,   // brel-2: ends the process as the host's ending signals do
  HostDefault,    // brel-inspect: whatever the host does by default
};

// The rules a personality sets the host layer, read when the process starts.
struct PersonalityRules {
  InterruptRule interrupt;
  bool reportsProtectionFaults;  // a protection fault ends the run with 216
};
extern const PersonalityRules ThisPersonality;

// Services of the host layer that the personalities build on.

// Opens `file` for reading, or for reading and writing when the access bits of
// `mode` say 2, positioned at 0. The run ends with the mapped error on failure.
void OpenWithMode(PlatformFile& file, uint16_t mode);

// Opens the history file as OpenForUpdate promises, with the access bits of
// `mode`, positioned at 0: a regular file only, and none this run has opened
// for reading (the log, the language file), each refused with 5 before it is
// opened where the name shows it (RefusalBeforeUpdate), else right after;
// then the run waits for an exclusive lock on the whole file, kept until the
// process ends. A file system that cannot lock leaves the file unlocked.
void OpenForUpdateWithMode(PlatformFile& file, uint16_t mode);

// From now on no console write waits: a pipe nobody reads, a full FIFO or a
// stopped terminal takes what it can at once and the rest is dropped. For an
// ending signal or a keyboard break, which must end the process even then.
// Safe in a signal handler.
void StopConsoleWaits();

// The host's heap, through the layer's host-call table: a block of `size`
// bytes, or null; and the release of one. The bookkeeping of the blocks
// (platform/memory_blocks.cc) is the same over every host.
void* HostAllocate(size_t size);
void HostRelease(void* block);

// From now on every allocation that fails, the C++ library's own included,
// ends the run with 203 instead of throwing. StartPlatform calls it.
void EndRunWhenMemoryRunsOut();

// brel-inspect's host, from the process's start: an open that asks for
// anything but reading fails as access denied, and every write through the
// layer is refused, so that no path of the program can change a file.
void RestrictHostToReading();

// The error a read-and-write open of `name` would meet for want of write
// access (permission bits or access list, a medium mounted read only), asked
// of the host without opening the file, or 0.
ErrorNumber WriteAccessError(const std::string& name);

// Today's local date as the host tells it, with its day of the month; false
// when it cannot.
bool HostLocalDay(int& year, int& month, int& day);

// Personality hooks: each personality defines every one once.

// brellin: ends the run through EndRun(EndKeyboardBreak) when a keyboard break
// is pending.
// brel-2: nothing.
void CheckKeyboardBreak();

// brellin: between these two calls a keyboard break ends the run at once,
// from the layer's break handler, and one already pending ends it on entry.
// The host call between them can wait (a lock, a FIFO's open, a pipe's read),
// so a break that came just before it must not wait with it. They leave the
// host's error code as it is.
// brel-2: nothing.
void BeginBreakableWait();
void EndBreakableWait();

// brellin: the layer's handler of the interrupt key calls this (in a signal
// handler, or in a thread of its own where the host runs its handler there):
// the break is noted, or ends the run inside a breakable wait. Never called
// for the other rules.
void KeyboardBreakCame();

// brellin: true when a keyboard break is pending, which the next
// CheckKeyboardBreak takes. brel-2: false. Safe in any thread.
bool KeyboardBreakPending();

// The number the personality reports for `failure`.
ErrorNumber PersonalityErrorNumber(HostFailure failure);

// The date to give when the host cannot tell it (or the end of the run).
PlatformDate DateWhenHostCannotTell();
