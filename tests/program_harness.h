// Helpers for the whole-program tests: run a built program on fixture files in
// a scratch directory and capture its standard output, standard error and
// exit status.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/scratch_directory.h"

// The date the programs see in the runs whose test names none: the local
// date BREL_TEST_DATE gives ("2038-01-19 03:14:08"), faked as fakeDate fakes
// it, or empty, the real clock, when it is not set. A test whose result
// depends on the date names its own; .ci/run runs the suite a second time
// with this set to a date far from today, which such a test that forgot
// fails.
const std::string& SuiteDate();

// The processors the test process may run on, in order.
std::vector<int> UsableProcessors();

// One of the programs under test.
struct Program {
  std::string path;        // the built executable
  std::string bannerLine;  // its banner text
  std::string usageName;   // the program name in its usage line
  // The words that start it before its path: the emulator of a cross
  // build's processor, or Wine and the starter that hands a Windows program
  // its arguments as a shell would; empty for a program of this host.
  std::string runner;
  // The program of this host that a run of it must match byte for byte, or
  // empty (see IdentityCases).
  std::string twin;
};
const Program& Brellin();
const Program& Brel2();
const std::vector<Program>& BothPrograms();

struct RunOptions {
  std::string directory;  // working directory; a scratch directory of its own when empty
  // The local date the program sees ("2026-05-01 12:00:00"), faked with the
  // preloaded libfaketime; when empty, the suite's date (see SuiteDate).
  std::string fakeDate;
  std::string stdoutPath;  // when set, standard output goes to this file instead of a pipe
  int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;  // its open: O_APPEND for ">>", O_RDWR for "1<>"
  std::string stderrPath;  // when set, standard error goes to this file, opened with stderrFlags
  int stderrFlags = O_WRONLY | O_CREAT | O_TRUNC;
  bool closedStdout = false;  // standard output is a pipe whose reading end is already closed
  bool unprivileged = false;  // run as user nobody (for access checks when the tests run as root)
  int closedDescriptors = 0;  // standard descriptors the program starts with closed: bit n for n
  std::vector<std::pair<int, uint64_t>> limits;  // resource limits the program starts with
  unsigned timeLimit = 0;     // seconds after which SIGALRM ends the program; 0: no limit
  bool oneProcessor = false;  // run on the first processor the suite may use, alone
  std::string indexBuilder;   // when set, the index builder the run takes (BREL_INDEX_BUILDER)
};

struct ProgramRun {
  std::string out;  // standard output (empty when it went to a file)
  std::string err;  // standard error (empty when it went to a file)
  int status = -1;  // exit status, or 128 + signal number
};

// Runs the program in a scratch directory (or options.directory). A program
// with a twin (the Windows programs, tested through Wine) runs twice on the
// same files: its twin first, then, the directory's files put back as they
// were, the program itself; its standard output, its status and every file
// of the directory afterwards (the history's bytes) must be the twin's. A
// run among whose files is a FIFO, which the first run would drain, runs
// once and unchecked.
ProgramRun RunProgram(const Program& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The index builders brellin has on this processor, as it names them when it
// refuses one it lacks.
const std::vector<std::string>& MachineIndexBuilders();

// How many runs of this test process were checked against their twin. Each
// test process also adds its count as a line to the file that the
// environment's BREL_IDENTITY_LOG names, if it is set.
unsigned IdentityCases();

struct StartOptions {
  int stdoutDescriptor = -1;  // when not -1, standard output is this descriptor, not "out"
  std::string fakeDate;       // as in RunOptions
  // Started as a shell script starts a background job (`sh -c '"$@" & wait $!'`),
  // which ignores SIGINT and SIGQUIT in it; the process started is the shell,
  // which ends with the program's status. ProgramOf finds the program.
  bool scriptBackground = false;
  // Started with its /proc/self/fd hidden (the way to open a description of
  // its own of a descriptor it has): an empty file system over it in a mount
  // namespace of its own. The rest of /proc stays (the sanitizers read
  // /proc/self/maps). Where the test may not make one the start ends with
  // 125; HideDescriptorDirectoryRefusal tells beforehand.
  bool hiddenDescriptorDirectory = false;
};

// Empty where a started program can have its /proc/self/fd hidden
// (StartOptions), else why not.
std::string HideDescriptorDirectoryRefusal();

// Starts the program in `dir` with `args`, its standard output and error going
// to the files "out" and "err" there and no core dump; returns at once.
pid_t StartProgram(const Program& program, const std::vector<std::string>& args,
                   const std::string& dir, const StartOptions& options = {});

// The program a start with scriptBackground runs, once the shell has started
// it: the shell's one child. Waits for it up to 10 seconds; -1 if none comes.
pid_t ProgramOf(pid_t shell);

// Waits for a started program to end: its exit status, or 128 + signal.
int WaitForProgram(pid_t child);

// Waits up to `seconds` for a started program to end; kills it and gives -1
// if it does not.
int WaitAtMost(pid_t child, double seconds);

// True once the process has a file open whose name ends in `suffix`; false
// too once it has ended.
bool HasFileOpen(pid_t pid, std::string_view suffix);

// Waits until the process (a child, or another's) has such a file open, or
// has ended.
void AwaitFileOpen(pid_t child, std::string_view suffix);

// A language file of `count` NUL-ended strings "S1", "S2", ... with the given
// strings replaced, followed by two padding bytes so the last NUL is scanned.
std::string LanguageFileBytes(int count, const std::map<int, std::string>& strings = {});

// Expected output pieces: a line is its text and CR LF.
std::string Line(const std::string& text);
std::string BannerLines(const Program& program);
std::string UsageLines(const Program& program);

// The run date of the tests that use TestLanguage's markers: their log lines
// lie in March 2026, and the programs take the year from this date.
extern const char* const RunDate;

// A language file whose strings give the opening markers "Session opened by "
// and "Line up " and the closing fragments "Session end" and "duration".
std::string TestLanguage();

// Seconds since 1970 of a date in 2026 on the log's clock.
int32_t Seconds(int month, int day, int hour, int minute, int second = 0);

// Stores `value` little-endian at `at`.
void PutWord(std::string& bytes, size_t at, uint32_t value);

// A history file and a log for runs on RunDate: history record i starts at
// second i of RunDate's month and lasts no time; for every record i with
// i % every == phase a log line at its second both opens and closes a span
// of no length, so that record takes the line's offset as both of its
// offsets and the others keep theirs (all ones). Records of the same count
// are the same whatever the log.
struct SpanFixture {
  std::string history;  // the signature, the records and 8 trailing bytes
  std::string log;
  std::string patched;  // the history file after a complete run on the log
};
SpanFixture MakeSpanFixture(int records, int every, int phase = 0);

// The first `phases` phase lines of a run, and the summary of a complete one.
std::string PhaseLines(int phases);
std::string SummaryLines(int inLog, int inHistory, int matched);
