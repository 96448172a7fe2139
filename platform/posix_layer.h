// Internal to the platform layer: the part both personalities do the same way
// over POSIX (platform/posix_layer.cc), and the hooks through which that part
// asks the personality it is linked with (platform/dos for brellin,
// platform/os2 for brel-2). Each personality defines every hook once.
#pragma once

#include <cstdint>

#include "platform/end_path.h"
#include "platform/platform.h"

// The host conditions the personalities number differently: one per row of
// the host's error table.
enum class HostFailure {
  FileNotFound,      // ENOENT, the name's directory exists
  PathNotFound,      // ENOENT with a missing directory, ENOTDIR, ELOOP
  NameTooLong,       // ENAMETOOLONG
  TooManyOpenFiles,  // EMFILE, ENFILE
  AccessDenied,      // EACCES, EPERM, EISDIR, ETXTBSY, EBUSY, a directory
  BadHandle,         // EBADF
  ReadOnlyMedium,    // EROFS
  NoDevice,          // ENXIO, ENODEV, ENOMEDIUM
  WriteIncomplete,   // ENOSPC, EDQUOT, EFBIG, or a write that took no bytes
  BrokenPipe,        // EPIPE on a write
  Other,             // EIO and anything else
};

// The error number for the host error `error` (an errno value). `path` is the
// name an open asked for, or null for any other operation; it tells a missing
// file (its directory exists) from a missing path.
ErrorNumber HostErrorNumber(int error, const char* path);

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

// Makes `handler` the handler of `signal`, with no flags: an interrupted
// system call returns EINTR, and the layer's loops retry it.
void InstallSignalHandler(int signal, void (*handler)(int));

// True when `signal` is ignored, as it was when the process started (nohup,
// a script's background job) until the layer installs its handler: such a
// signal stays ignored.
bool SignalIgnoredAtStart(int signal);

// Makes `signal` one that ends the process in the layer's way: it waits until
// a file write under way has returned, then the collected console output is
// written as far as it goes without waiting and the process ends of the
// signal itself. A signal the process was started with ignored stays ignored.
void InstallEndingSignal(int signal);

// From now on no console write waits: a pipe nobody reads, a full FIFO or a
// stopped terminal takes what it can at once and the rest is dropped. For an
// ending signal or a keyboard break, which must end the process even then.
// Safe in a signal handler.
void StopConsoleWaits();

// Personality hooks.

// brellin: ends the run through EndRun(EndKeyboardBreak) when a keyboard break
// is pending.
// brel-2: nothing.
void CheckKeyboardBreak();

// brellin: between these two calls a keyboard break ends the run at once,
// from its handler, and one already pending ends it on entry. The host call
// between them can wait (a lock, a FIFO's open, a pipe's read), so a break
// that came just before it must not wait with it. They leave errno as it is.
// brel-2: nothing.
void BeginBreakableWait();
void EndBreakableWait();

// brellin: true when a keyboard break is pending, which the next
// CheckKeyboardBreak takes. brel-2: false. Safe in any thread.
bool KeyboardBreakPending();

// The number the personality reports for `failure`.
ErrorNumber PersonalityErrorNumber(HostFailure failure);

// Installs the signal handlers only this personality has (brellin its
// keyboard break, brel-2 SIGINT as an ending signal and its protection-fault
// handlers).
void InstallPersonalityHandlers();

// The date to give when the host cannot tell it (or the end of the run).
PlatformDate DateWhenHostCannotTell();
