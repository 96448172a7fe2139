// Fault injection through the platform layer's host-call table: whole runs of
// the program this binary is linked as (its platform layer and line reader),
// on a fixture whose history file spans four chunks, with the n-th host call
// failing, for every n up to the run's last call and every error class that
// call can meet. Each run happens in a forked child with its output captured,
// the memory host serving the fixture's files from disk and failing the call.
// Afterwards the output, the status and every file are checked: the run ends
// with that failure's error line after the phase line of its phase (or
// completes through the sharing fallback, or leaves the last-resort line), the
// language file and the log are never written, and the history file holds
// patched offsets only in the chunks written back before the failure.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "driver/run_sequence.h"
#include "gtest/gtest.h"
#include "platform/error_messages.h"
#include "platform/platform.h"
#include "tests/byte_comparison.h"
#include "tests/memory_host.h"
#include "tests/program_harness.h"

namespace {

// What a call works on.
enum class Target : uint8_t { None, Language, Log, History, StandardOutput, Other };

// How the faulty call fails.
enum class Fault : uint8_t {
  None,
  Missing,      // ENOENT
  Access,       // EACCES
  InputOutput,  // EIO
  DeviceFull,   // ENOSPC
  ShortWrite,   // the write takes half its bytes, and that file takes no more
  NoMemory,     // malloc gives null
  NoDate,       // time gives -1, localtime_r null
  NoLocks,      // ENOLCK: the file system cannot lock
};

// A host call of a run: its kind, what it worked on and the bytes it asked to
// move (or memory to have).
struct CallNote {
  HostCall kind;
  Target target;
  uint64_t count;
};

constexpr const char* LanguageName = "lang.lng";
constexpr const char* LogName = "a.log";
constexpr const char* HistoryName = "a.his";

// What the memory host's note of a call worked on. The fixture's files are
// known to it in this order: the language file, the log, the history file.
Target TargetOf(const HostCallNote& note) {
  switch (note.call) {
    case HostCall::Time:
    case HostCall::Localtime:
    case HostCall::Malloc:
      return Target::None;
    default:
      break;
  }
  if (note.file >= 0) {
    const Target known[] = {Target::Language, Target::Log, Target::History};
    return known[note.file];
  }
  return note.handle == 1 ? Target::StandardOutput : Target::Other;
}

// What the faulty call is made to do.
HostFault FaultOf(Fault fault) {
  switch (fault) {
    case Fault::Missing:
      return {HostFault::Error, ENOENT};
    case Fault::Access:
      return {HostFault::Error, EACCES};
    case Fault::DeviceFull:
      return {HostFault::Error, ENOSPC};
    case Fault::ShortWrite:
      return {HostFault::ShortWrite, 0};
    case Fault::NoLocks:
      return {HostFault::Error, ENOLCK};
    default:
      return {HostFault::Error, EIO};
  }
}

// Serves the fixture's files from disk, noting every call, with call
// `failAt` (1-based; 0: none) failing with `fault`.
void InstallCountingHost(uint32_t failAt, Fault fault) {
  InstallMemoryHost();
  AddMemoryFile(LanguageName).onDisk = true;
  AddMemoryFile(LogName).onDisk = true;
  MemoryFile& history = AddMemoryFile(HistoryName);
  history.onDisk = true;
  history.writable = true;
  if (failAt != 0) FailHostCall(HostCall::Any, failAt, FaultOf(fault));
}

// The fixture: a language file, a log of 40 spans among enough other lines to
// take several block reads, and a history file of 1000 hourly records (four
// chunks: 300, 300, 300 and 100 records) and 37 trailing bytes. Span j lies
// inside history record 25 j + 3, so every chunk has records to patch.
struct Fixture {
  std::string dir;
  std::string language;
  std::string log;
  std::string history;
  std::string patched;  // the history file after a complete run
  int spans;
};

constexpr int HistoryRecords = 1000;
constexpr size_t ChunkBytes = 30000;

std::string Timestamp(time_t at) {
  std::tm t{};
  gmtime_r(&at, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_hour,
                t.tm_min, t.tm_sec);
  return text;
}

void PutWord(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

Fixture MakeFixture() {
  Fixture f;
  f.dir = MakeScratchDirectory();
  f.language = LanguageFileBytes(
      470,
      {{2, "Session opened by %s"}, {17, "Line up %d"}, {467, "Session end"}, {468, "duration"}});
  std::tm start{};
  start.tm_year = 2026 - 1900;
  start.tm_mon = 2;
  start.tm_mday = 1;
  const time_t first = timegm(&start);

  f.history = std::string("\xF1\x00", 2);
  for (int i = 0; i < HistoryRecords; ++i) {
    std::string record(100, '\0');
    for (int b = 0; b < 100; ++b) record[b] = static_cast<char>((i * 13 + b * 7 + 1) & 0xFF);
    PutWord(record, 8, static_cast<uint32_t>(first + i * 3600));
    PutWord(record, 12, 1800);
    f.history += record;
  }
  f.history += std::string(37, '\x5A');
  f.patched = f.history;

  f.spans = 40;
  for (int j = 0; j < f.spans; ++j) {
    const int record = 25 * j + 3;
    const time_t at = first + record * 3600;
    for (int k = 0; k < 100; ++k)
      f.log += Timestamp(at) + " working on item " + std::to_string(k) + "\r\n";
    const uint32_t open = static_cast<uint32_t>(f.log.size());
    f.log += Timestamp(at + 60) + (j % 2 == 0 ? " Session opened by Ada\r\n" : " Line up 7\r\n");
    const uint32_t close = static_cast<uint32_t>(f.log.size());
    f.log += Timestamp(at + 120) + " Session end, duration 1\r\n";
    PutWord(f.patched, 2 + record * 100 + 28, open);
    PutWord(f.patched, 2 + record * 100 + 32, close);
  }
  WriteBytes(f.dir + "/" + LanguageName, f.language);
  WriteBytes(f.dir + "/" + LogName, f.log);
  return f;
}

struct ChildRun {
  std::string out;
  std::string err;
  int status;
  std::string history;
  std::vector<CallNote> notes;
  bool faultMade;
  bool misused;
};

// Runs the whole program in a child on a fresh copy of the history file, with
// call `failAt` (1-based; 0: none) failing with `fault`.
ChildRun RunChild(const Fixture& f, uint32_t failAt, Fault fault) {
  WriteBytes(f.dir + "/" + HistoryName, f.history);
  const std::string outPath = f.dir + "/out", errPath = f.dir + "/err";
  std::cout.flush();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(f.dir.c_str()) != 0) _exit(126);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    InstallCountingHost(failAt, fault);
    std::string words[] = {"program", LogName, HistoryName, LanguageName};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    RunSequence(4, argv);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ChildRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadBytes(outPath);
  run.err = ReadBytes(errPath);
  run.history = ReadBytes(f.dir + "/" + HistoryName);
  const MemoryHostRecord& record = MemoryHostSoFar();
  for (uint32_t i = 0; i < std::min<uint32_t>(record.calls, MaxHostCallNotes); ++i) {
    const HostCallNote& note = record.notes[i];
    run.notes.push_back({note.call, TargetOf(note), note.count});
  }
  run.faultMade = record.faultMade;
  run.misused = record.misused;
  return run;
}

bool IsBrel2() {
  return PlatformProgramTexts.bannerLine == Brel2().bannerLine;
}

const Program& ThisProgram() {
  return IsBrel2() ? Brel2() : Brellin();
}

// The number the host's error table gives for a failure of this class.
ErrorNumber NumberOf(Fault fault) {
  switch (fault) {
    case Fault::Missing:
      return 2;
    case Fault::Access:
      return 5;
    case Fault::InputOutput:
      return IsBrel2() ? 31 : 162;
    case Fault::DeviceFull:
    case Fault::ShortWrite:
      return 101;
    case Fault::NoMemory:
      return 203;
    case Fault::NoDate:  // brellin: the general failure (brel-2 goes on without a year)
      return 162;
    case Fault::NoLocks:  // the run goes on without a lock
    case Fault::None:
      break;
  }
  return 0;
}

int PhaseOf(Target target) {
  return target == Target::Language  ? 1
         : target == Target::Log     ? 2
         : target == Target::History ? 3
                                     : 0;
}

std::string ErrorLine(ErrorNumber number, int phase) {
  std::string line = "Error " + std::to_string(number) + ": ";
  std::string_view message;
  if (!FindErrorMessage(number, message)) return line;
  line += message;
  const char* names[] = {"", LanguageName, LogName, HistoryName};
  if (number == 2) line += names[phase];
  if (number == 3) line += std::string(names[phase]) + ")";
  return Line(line);
}

// What a run with call n failing may end as.
enum class Outcome { Completed, ErrorLine, LastResort, CompletedWithoutADate };

struct Expectation {
  Outcome outcome;
  ErrorNumber number;
  int phase;                   // phase lines before the error line
  size_t historyWritesBefore;  // history chunks written back before call n
};

// The fault's fate, from the clean run's calls: the first attempt of an
// OpenShared (the language file; in brellin also the log) is survived by the
// second; the look at the history's name at start is survived; a failed
// console write leaves only the last-resort line; brel-2
// reads a date it cannot have as year 0 and goes on; a history file that
// cannot be locked is patched unlocked; a failed flush of the history is a
// write error (101) and no "work complete"; anything else ends the
// run with its error line after the phase line of the phase that was under
// way: the phase of the call's file, or for a memory block or the date, of the
// last file touched (a phase takes its buffer before writing its line).
// The look at the history's name before any phase, which tells whether a
// standard stream is the history: the calls before the first open. One that
// fails tells that none is, and the run goes on.
bool LooksAtStart(const std::vector<CallNote>& clean, size_t index) {
  for (size_t i = 0; i <= index; ++i) {
    if (clean[i].kind == HostCall::Open) return false;
  }
  return clean[index].kind == HostCall::Stat && clean[index].target == Target::History;
}

Expectation Expect(const std::vector<CallNote>& clean, size_t index, Fault fault) {
  Expectation e{Outcome::ErrorLine, NumberOf(fault), 0, 0};
  const CallNote& call = clean[index];
  for (size_t i = 0; i < index; ++i) {
    if (PhaseOf(clean[i].target) != 0 && !LooksAtStart(clean, i)) {
      e.phase = PhaseOf(clean[i].target);
    }
    if (clean[i].kind == HostCall::Write && clean[i].target == Target::History) {
      e.historyWritesBefore += 1;
    }
  }
  if (PhaseOf(call.target) != 0) e.phase = PhaseOf(call.target);
  if (LooksAtStart(clean, index)) e.outcome = Outcome::Completed;

  // The first attempt of an open is the open and the check of what it opened.
  size_t firstOpen = 0;
  while (firstOpen < index &&
         !(clean[firstOpen].kind == HostCall::Open && clean[firstOpen].target == call.target)) {
    ++firstOpen;
  }
  const bool firstAttempt = (index == firstOpen && call.kind == HostCall::Open) ||
                            (index == firstOpen + 1 && call.kind == HostCall::Fstat &&
                             clean[firstOpen].kind == HostCall::Open);
  const bool sharedOpen =
      call.target == Target::Language || (call.target == Target::Log && !IsBrel2());
  if (sharedOpen && firstAttempt) e.outcome = Outcome::Completed;
  // Whatever the flush of the history meets, the written bytes may be lost.
  if (call.kind == HostCall::Flush) e.number = 101;
  if (call.target == Target::StandardOutput) e.outcome = Outcome::LastResort;
  if (fault == Fault::NoDate && IsBrel2()) e.outcome = Outcome::CompletedWithoutADate;
  if (fault == Fault::NoLocks) e.outcome = Outcome::Completed;
  return e;
}

std::vector<Fault> FaultsFor(HostCall kind) {
  switch (kind) {
    case HostCall::Malloc:
      return {Fault::NoMemory};
    case HostCall::Time:
    case HostCall::Localtime:
      return {Fault::NoDate};
    case HostCall::Write:
      return {Fault::Missing, Fault::Access, Fault::InputOutput, Fault::DeviceFull,
              Fault::ShortWrite};
    case HostCall::Lock:
      return {Fault::Missing, Fault::Access, Fault::InputOutput, Fault::DeviceFull, Fault::NoLocks};
    case HostCall::Flush:
      return {Fault::InputOutput, Fault::DeviceFull};
    default:
      return {Fault::Missing, Fault::Access, Fault::InputOutput, Fault::DeviceFull};
  }
}

const char* FaultName(Fault fault) {
  const char* names[] = {"none",        "missing",   "access",  "I/O",     "device full",
                         "short write", "no memory", "no date", "no locks"};
  return names[static_cast<int>(fault)];
}

const char* KindName(HostCall kind) {
  const char* names[] = {"open",  "read", "write", "lseek", "fstat",     "stat",
                         "close", "lock", "flush", "time",  "localtime", "malloc"};
  return names[static_cast<int>(kind)];
}

// Only bytes 28-35 of a whole record may ever change.
void ExpectOnlyOffsetsChanged(const std::string& before, const std::string& after) {
  ASSERT_EQ(after.size(), before.size()) << "the history file changed its length";
  const size_t records = (before.size() - 2) / 100;
  for (size_t i = 0; i < before.size(); ++i) {
    const bool field =
        i >= 2 && (i - 2) / 100 < records && (i - 2) % 100 >= 28 && (i - 2) % 100 < 36;
    if (!field) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i << " changed";
    }
  }
}

// Chunk by chunk: those written back before the failure are fully patched,
// the rest as they were; a chunk whose own write the host cut short holds
// patched bytes exactly as far as the host took them.
void ExpectChunks(const Fixture& f, const std::string& after, size_t written, size_t cutAt) {
  for (size_t start = 2, chunk = 0; start < f.history.size(); start += ChunkBytes, ++chunk) {
    const size_t length = std::min(ChunkBytes, f.history.size() - start);
    std::string expected =
        chunk < written ? f.patched.substr(start, length) : f.history.substr(start, length);
    if (chunk == written && cutAt != 0) {
      expected = f.patched.substr(start, cutAt) + f.history.substr(start + cutAt, length - cutAt);
    }
    EXPECT_TRUE(after.compare(start, length, expected) == 0)
        << "chunk " << chunk << " is neither as expected nor as it was";
  }
}

TEST(FaultInjection, EveryFailingHostCallIsSurvived) {
  const Program& program = ThisProgram();
  // Installed here first, so that the notes of every child reach this process.
  MemoryHostGuard host;
  const Fixture f = MakeFixture();
  const std::string complete =
      BannerLines(program) + PhaseLines(3) + SummaryLines(f.spans, HistoryRecords, f.spans);

  const ChildRun clean = RunChild(f, 0, Fault::None);
  ASSERT_EQ(clean.status, 0) << clean.out;
  ASSERT_SAME_BYTES(clean.out, complete);
  ASSERT_SAME_BYTES(clean.history, f.patched);
  ASSERT_LT(clean.notes.size(), MaxHostCallNotes);
  ASSERT_FALSE(clean.misused);
  // "work complete" means on disk: the history is flushed after its last write.
  auto lastOf = [&](HostCall kind) {
    size_t at = clean.notes.size();
    for (size_t i = 0; i < clean.notes.size(); ++i) {
      if (clean.notes[i].kind == kind && clean.notes[i].target == Target::History) at = i;
    }
    return at;
  };
  ASSERT_LT(lastOf(HostCall::Flush), clean.notes.size()) << "the history is never flushed";
  ASSERT_GT(lastOf(HostCall::Flush), lastOf(HostCall::Write));

  int injected = 0, errorLines = 0, fallbacks = 0, unlocked = 0, lookedPast = 0, withoutDate = 0,
      lastResort = 0;
  for (size_t index = 0; index < clean.notes.size(); ++index) {
    const CallNote& call = clean.notes[index];
    for (Fault fault : FaultsFor(call.kind)) {
      SCOPED_TRACE("call " + std::to_string(index + 1) + " of " +
                   std::to_string(clean.notes.size()) + ", " + KindName(call.kind) + ", " +
                   FaultName(fault));
      const ChildRun run = RunChild(f, static_cast<uint32_t>(index + 1), fault);
      ++injected;
      ASSERT_TRUE(run.faultMade);
      ASSERT_GT(run.notes.size(), index);
      for (size_t i = 0; i <= index; ++i) {
        ASSERT_TRUE(run.notes[i].kind == clean.notes[i].kind &&
                    run.notes[i].target == clean.notes[i].target)
            << "call " << i + 1 << " differs from the clean run";
      }
      EXPECT_FALSE(run.misused);
      EXPECT_SAME_BYTES(ReadBytes(f.dir + "/" + LanguageName), f.language);
      EXPECT_SAME_BYTES(ReadBytes(f.dir + "/" + LogName), f.log);
      ExpectOnlyOffsetsChanged(f.history, run.history);

      const Expectation e = Expect(clean.notes, index, fault);
      const size_t cut = fault == Fault::ShortWrite ? call.count / 2 : 0;
      switch (e.outcome) {
        case Outcome::Completed:
          ++(fault == Fault::NoLocks            ? unlocked
             : LooksAtStart(clean.notes, index) ? lookedPast
                                                : fallbacks);
          EXPECT_EQ(run.status, 0);
          EXPECT_SAME_BYTES(run.out, complete);
          EXPECT_SAME_BYTES(run.err, "");
          EXPECT_SAME_BYTES(run.history, f.patched);
          break;
        case Outcome::CompletedWithoutADate:
          ++withoutDate;
          EXPECT_EQ(run.status, 0);
          EXPECT_SAME_BYTES(run.out.substr(0, BannerLines(program).size() + PhaseLines(3).size()),
                            BannerLines(program) + PhaseLines(3));
          EXPECT_TRUE(run.out.ends_with(Line("\xF9 work complete")));
          EXPECT_EQ(run.err, "");
          break;
        case Outcome::LastResort:
          ++lastResort;
          EXPECT_EQ(run.status, ExitStatusOf(e.number));
          EXPECT_SAME_BYTES(run.out, complete.substr(0, cut));
          EXPECT_SAME_BYTES(run.err, "Runtime error " + std::to_string(e.number) + "\r\n");
          EXPECT_SAME_BYTES(run.history, f.patched);
          break;
        case Outcome::ErrorLine:
          ++errorLines;
          EXPECT_EQ(run.status, ExitStatusOf(e.number));
          EXPECT_SAME_BYTES(
              run.out, BannerLines(program) + PhaseLines(e.phase) + ErrorLine(e.number, e.phase));
          EXPECT_SAME_BYTES(run.err, "");
          ExpectChunks(f, run.history, e.historyWritesBefore,
                       call.target == Target::History ? cut : 0);
          break;
      }
      if (HasFailure()) return;
    }
  }
  std::cout << program.usageName << ": " << clean.notes.size() << " host calls in a run, "
            << injected << " faults injected, all survived: " << errorLines
            << " ended with their error line, " << fallbacks
            << " completed through the open's second attempt, " << lookedPast
            << " completed past the look at the history's name, " << unlocked
            << " completed without a lock, " << withoutDate << " completed without a date, "
            << lastResort << " left the last-resort line\n";
  RecordProperty("faults_injected", injected);
}

}  // namespace
