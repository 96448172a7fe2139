// The one end path of every run: FailRun ends it with an error number, EndRun
// ends it plainly. Both run the end hook once, the routine a program registers
// to report how its run ended; nothing else ends the process. Every unit may
// include this; it includes nothing of the tree. It ends the process through
// the two routines of platform/host_end.h, which the host layer defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A signed 16-bit number that ends the run; a value with its top bit set is
// written as a negative number.
using ErrorNumber = int16_t;

// The numbers of a plain end.
constexpr ErrorNumber EndComplete = 0;         // the run went through
constexpr ErrorNumber EndUsage = 7;            // the usage text was shown
constexpr ErrorNumber EndKeyboardBreak = 255;  // brellin: Ctrl-C or Ctrl-Break

// The two numbers whose message names CurrentFileName; the host's errors for
// a missing file and a missing directory.
constexpr ErrorNumber ErrorFileNotFound = 2;
constexpr ErrorNumber ErrorPathNotFound = 3;

// The error numbers the tool raises itself.
constexpr ErrorNumber ErrorBadLanguageFile = 8;    // fewer than 468 language strings
constexpr ErrorNumber ErrorNoRecordsFound = 9;     // the log gave no log record
constexpr ErrorNumber ErrorBadHistoryFile = 10;    // the history signature is not 241
constexpr ErrorNumber ErrorDiskRead = 100;         // end of file before an exact read's count
constexpr ErrorNumber ErrorDiskWrite = 101;        // a write took fewer bytes than given
constexpr ErrorNumber ErrorDivisionByZero = 200;   // the processor's division fault
constexpr ErrorNumber ErrorRangeCheck = 201;       // a log line at offset 2^32 or later
constexpr ErrorNumber ErrorHeapOverflow = 203;     // no memory block of the size asked
constexpr ErrorNumber ErrorInvalidPointer = 204;   // a block given back was never handed out
constexpr ErrorNumber ErrorProtectionFault = 216;  // brel-2: the processor's protection fault

// The name of the file the phase under way works on; set by each phase right
// after its phase line, read by the report for ErrorFileNotFound and
// ErrorPathNotFound. Empty at start, never cleared.
extern std::string CurrentFileName;

// How the run ended: through EndRun (plain) or through FailRun (error).
enum class EndKind { Plain, Error };

// The routine the end path runs once, emptied before it runs; it ends the process itself.
using EndHook = void (*)(EndKind kind, ErrorNumber number);

// Fills the end hook. A program calls it once, before its first output.
void RegisterEndHook(EndHook hook);

// Ends the run with an error number: runs the end hook, which reports it.
// With the slot empty (no hook registered, or the hook itself failed) the
// process ends at once with the last-resort line.
[[noreturn]] void FailRun(ErrorNumber number);

// Ends the run plainly with EndComplete, EndUsage or EndKeyboardBreak: runs
// the end hook. With the slot empty the process ends at once, with the
// number's status and without writing the console output still collected.
[[noreturn]] void EndRun(ErrorNumber number);

// The exit status for a run's number: 0 for 0, else the number's low 8 bits,
// or 1 where those are 0.
int ExitStatusOf(ErrorNumber number);

// The most bytes FormatErrorNumber writes: a sign and five digits.
constexpr size_t ErrorNumberTextSize = 6;

// Writes `number` in decimal into `text`, "-" first when it is negative, and
// returns the count of bytes written. Takes no memory.
size_t FormatErrorNumber(ErrorNumber number, char* text);

// Writes "Runtime error N" and CR LF to standard error and ends the process
// with the status of `number`. For a failure of the end hook itself, when
// nothing is left that could report it on standard output.
[[noreturn]] void EndProcessLastResort(ErrorNumber number);

// From now on EndProcessLastResort writes no line, only ends the process:
// standard error is the history file.
void DropLastResortLine();
