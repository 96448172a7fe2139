// What a user or the system can do to a run on this host, and what the
// history file must look like afterwards, for both built programs: closed
// standard descriptors, a file-size limit, a FIFO, socket or device as the
// history, the log or the language file given as the history, the history
// given as standard output or standard error, a tight address space, the
// history locked by another program (either kind of lock), two runs on one
// history at once, a standard output that nobody reads when a signal comes,
// and a start with the break ignored.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/program_harness.h"

namespace {

constexpr size_t ChunkBytes = 30000;

bool IsBrel2(const Program& program) {
  return program.path == Brel2().path;
}

// A scratch directory with the test language file as ORVANE.LNG and a
// fixture's log and history file as a.log and a.his.
std::string Scratch(const SpanFixture& f) {
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
  WriteBytes(dir + "/a.log", f.log);
  WriteBytes(dir + "/a.his", f.history);
  return dir;
}

// A run in `dir` on RunDate, the date of the span fixtures.
ProgramRun RunIn(const Program& program, const std::string& dir,
                 const std::vector<std::string>& args, RunOptions options = {}) {
  options.directory = dir;
  options.fakeDate = RunDate;
  return RunProgram(program, args, options);
}

// A program started in `dir` on RunDate.
pid_t StartIn(const Program& program, const std::vector<std::string>& args, const std::string& dir,
              StartOptions options = {}) {
  options.fakeDate = RunDate;
  return StartProgram(program, args, dir, options);
}

std::string FailedOutput(const Program& program, int phases, const std::string& error) {
  return BannerLines(program) + PhaseLines(phases) + Line(error);
}

TEST(HostSafety, ClosedStandardDescriptorsNeverReachTheHistoryFile) {
  // Files opened while 0, 1 or 2 is closed would take its number, and the
  // console's writes would go into them.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  std::string badSignature = f.history;
  badSignature[0] = '\xF2';
  const int inLog = (1000 + 6) / 7;
  for (const Program& program : BothPrograms()) {
    for (int closed = 1; closed < 8; ++closed) {
      for (bool complete : {true, false}) {
        SCOPED_TRACE(program.usageName + ", closed mask " + std::to_string(closed) +
                     (complete ? ", complete run" : ", bad history file"));
        std::string dir = Scratch(f);
        if (!complete) WriteBytes(dir + "/a.his", badSignature);
        RunOptions options;
        options.closedDescriptors = closed;
        ProgramRun run = RunIn(program, dir, {"a.log", "a.his"}, options);
        const bool outputClosed = (closed & 2) != 0;
        const std::string expected =
            complete ? BannerLines(program) + PhaseLines(3) + SummaryLines(inLog, 1000, inLog)
                     : FailedOutput(program, 3, "Error 10: Bad history file");
        EXPECT_EQ(run.status, complete ? 0 : 10);
        EXPECT_SAME_BYTES(run.out, outputClosed ? "" : expected);
        EXPECT_SAME_BYTES(run.err, "");
        EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), complete ? f.patched : badSignature);
        EXPECT_SAME_BYTES(ReadBytes(dir + "/a.log"), f.log);
        if (HasFailure()) return;
      }
    }
  }
}

TEST(HostSafety, TheHistoryAsStandardOutputOrStandardErrorEndsWith5AndGetsNoText) {
  // The shell opens the history as a standard stream: "brellin a.log a.his
  // >> a.his" and the like. A complete run is refused at the history's open,
  // a run on a missing log fails before it; neither writes a byte into the
  // history, and the text for a stream that is the history is dropped.
  const SpanFixture f = MakeSpanFixture(100, 7);
  struct Row {
    const char* id;
    int stdoutFlags;  // the history as standard output, opened so; 0: a pipe
    bool fullStdout;  // standard output is /dev/full, so the last-resort line comes
    int stderrFlags;  // the history as standard error, opened so; 0: not
  };
  const std::vector<Row> rows = {
      {">> a.his", O_WRONLY | O_APPEND, false, 0},
      {"1<> a.his", O_RDWR, false, 0},
      {"2>> a.his", 0, false, O_WRONLY | O_APPEND},
      {"> /dev/full 2>> a.his", 0, true, O_WRONLY | O_APPEND},
  };
  for (const Program& program : BothPrograms()) {
    for (const Row& row : rows) {
      for (bool complete : {true, false}) {
        SCOPED_TRACE(program.usageName + ", " + row.id +
                     (complete ? ", complete run" : ", no log"));
        const std::string dir = Scratch(f);
        RunOptions options;
        if (row.stdoutFlags != 0) {
          options.stdoutPath = dir + "/a.his";
          options.stdoutFlags = row.stdoutFlags;
        } else if (row.fullStdout) {
          options.stdoutPath = "/dev/full";
          options.stdoutFlags = O_WRONLY;
        }
        if (row.stderrFlags != 0) {
          options.stderrPath = dir + "/a.his";
          options.stderrFlags = row.stderrFlags;
        }
        ProgramRun run = RunIn(program, dir, {complete ? "a.log" : "b.log", "a.his"}, options);
        const int number = row.fullStdout ? 101 : complete ? 5 : 2;
        EXPECT_EQ(run.status, number);
        if (row.stdoutFlags == 0 && !row.fullStdout) {
          EXPECT_SAME_BYTES(run.out,
                            complete ? FailedOutput(program, 3, "Error 5: File access denied")
                                     : FailedOutput(program, 2, "Error 2: File not found - b.log"));
        }
        EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.history);
        if (HasFailure()) return;
      }
    }
  }
}

TEST(HostSafety, AFileSizeLimitInsideARecordsOffsetsEndsWith101AndTearsNothing) {
  // Every record is patched; the limit falls inside the offsets of record
  // 450, in the second chunk. The first chunk is written back whole, and the
  // write of the second, which the limit would cut, is not begun.
  const SpanFixture f = MakeSpanFixture(1000, 1);
  const std::string expected =
      f.patched.substr(0, 2 + ChunkBytes) + f.history.substr(2 + ChunkBytes);
  for (const Program& program : BothPrograms()) {
    for (int at : {28, 31, 35}) {
      SCOPED_TRACE(program.usageName + ", limit at byte " + std::to_string(at) + " of record 450");
      std::string dir = Scratch(f);
      RunOptions options;
      options.limits = {{RLIMIT_FSIZE, 2 + 100 * 450 + at}};
      ProgramRun run = RunIn(program, dir, {"a.log", "a.his"}, options);
      EXPECT_EQ(run.status, 101);
      EXPECT_SAME_BYTES(run.out, FailedOutput(program, 3, "Error 101: Disk write error"));
      EXPECT_SAME_BYTES(run.err, "");
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), expected);
    }
  }
}

// Makes a listening Unix socket at `path`; its descriptor stays open.
void MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 1), 0);
}

TEST(HostSafety, AFifoSocketOrDeviceAsTheHistoryEndsWith5AtOnce) {
  // Nothing is read or written, and a FIFO is not even opened: a writer
  // waiting for a reader goes on waiting. The time limit ends a run that
  // would wait for ever.
  const SpanFixture f = MakeSpanFixture(10, 1);
  for (const Program& program : BothPrograms()) {
    for (const char* kind : {"fifo", "socket", "device"}) {
      SCOPED_TRACE(program.usageName + ", " + kind);
      std::string dir = Scratch(f);
      const std::string history = dir + "/a.his";
      unlink(history.c_str());
      pid_t writer = -1;
      if (std::string(kind) == "fifo") {
        ASSERT_EQ(mkfifo(history.c_str(), 0666), 0);
        writer = fork();
        if (writer == 0) {
          int fd = open(history.c_str(), O_WRONLY);
          _exit(fd < 0 ? 1 : 0);
        }
      } else if (std::string(kind) == "socket") {
        MakeSocket(history);
      } else {
        ASSERT_EQ(symlink("/dev/zero", history.c_str()), 0);
      }
      RunOptions options;
      options.timeLimit = 10;
      ProgramRun run = RunIn(program, dir, {"a.log", "a.his"}, options);
      EXPECT_EQ(run.status, 5);
      EXPECT_SAME_BYTES(run.out, FailedOutput(program, 3, "Error 5: File access denied"));
      if (writer > 0) {
        siginfo_t ended{};
        EXPECT_EQ(waitid(P_PID, static_cast<id_t>(writer), &ended, WEXITED | WNOHANG), 0);
        EXPECT_EQ(ended.si_pid, 0) << "the FIFO was opened";
        kill(writer, SIGKILL);
        WaitForProgram(writer);
      }
    }
  }
}

// A log whose first line begins with a history signature, followed by a
// record whose span covers every year of the programs' clock (it starts in
// 1987 and lasts 42 years), so that a run on the log as its own history
// patches that record, then an opening and a closing line of this month.
std::string LogThatIsAlsoAHistory() {
  const SpanFixture spans = MakeSpanFixture(1, 1);
  std::string first = std::string("\xF1\x00", 2) + std::string(8, 'x') + "    PPPP";
  first += std::string(120 - first.size(), 'y') + "\r\n";
  return first + spans.log;
}

TEST(HostSafety, TheLogOrTheLanguageFileAsTheHistoryEndsWith5) {
  // Through the same name, another way of writing it, a hard link and a
  // symbolic link. The language file's first string makes it begin with a
  // history signature too.
  const std::string log = LogThatIsAlsoAHistory();
  std::string language = TestLanguage();
  language.erase(0, 1);  // the first string "S1" becomes "\xF1"
  language[0] = '\xF1';
  struct Row {
    const char* id;
    const char* history;  // the history argument, or a link made to the file below
    const char* linked;
    bool symbolic;
  };
  const std::vector<Row> rows = {
      {"log, same name", "a.log", nullptr, false},
      {"log, other name", "./a.log", nullptr, false},
      {"log, hard link", "h", "a.log", false},
      {"log, symbolic link", "h", "a.log", true},
      {"language file, same name", "ORVANE.LNG", nullptr, false},
      {"language file, hard link", "h", "ORVANE.LNG", false},
      {"language file, symbolic link", "h", "ORVANE.LNG", true},
  };
  for (const Program& program : BothPrograms()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(program.usageName + ", " + row.id);
      std::string dir = MakeScratchDirectory();
      WriteBytes(dir + "/ORVANE.LNG", language);
      WriteBytes(dir + "/a.log", log);
      if (row.linked != nullptr) {
        const std::string target = dir + "/" + row.linked, name = dir + "/" + row.history;
        ASSERT_EQ(
            row.symbolic ? symlink(row.linked, name.c_str()) : link(target.c_str(), name.c_str()),
            0);
      }
      ProgramRun run = RunIn(program, dir, {"a.log", row.history});
      EXPECT_EQ(run.status, 5);
      EXPECT_SAME_BYTES(run.out, FailedOutput(program, 3, "Error 5: File access denied"));
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.log"), log);
      EXPECT_SAME_BYTES(ReadBytes(dir + "/ORVANE.LNG"), language);
    }
  }
}

TEST(HostSafety, AnAllocationFailureInTheLibraryEndsWith203) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
#endif
  // Twelve names of 120000 bytes: the command text and the words copied from
  // it are the largest memory a run takes before its language file fails to
  // open (a name that long is too long for the host). The address-space
  // limit rises in steps from too little to start the program to enough to
  // reach that failure; between the two, the library's strings and vectors
  // cannot grow.
  const std::vector<std::string> args(12, std::string(120000, 'n'));
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    int heapOverflows = 0;
    for (uint64_t limit = 4u << 20;; limit += 256u << 10) {
      SCOPED_TRACE("address space limit " + std::to_string(limit >> 10) + " KiB");
      ASSERT_LT(limit, 64u << 20) << "the run never reached its language file";
      RunOptions options;
      options.limits = {{RLIMIT_AS, limit}};
      ProgramRun run = RunProgram(program, args, options);
      if (run.status == 127 && run.out.empty()) continue;  // the loader could not map the program
      if (run.status == 203) {
        ++heapOverflows;
        EXPECT_SAME_BYTES(run.out, BannerLines(program) + Line("Error 203: Heap overflow error"));
        EXPECT_SAME_BYTES(run.err, "");
        if (HasFailure()) return;
        continue;
      }
      // The language file's name fails to open: the run got through.
      EXPECT_EQ(run.status, IsBrel2(program) ? 206 : 3) << run.err;
      EXPECT_TRUE(run.out.starts_with(BannerLines(program) + PhaseLines(1)));
      EXPECT_GT(heapOverflows, 0) << "no limit left the library short of memory";
      break;
    }
  }
}

// The two kinds of lock Linux programs take on a whole file.
enum class LockKind { OpenFileDescription, Flock };

// Takes an exclusive lock of `kind` on the whole of `path`, as a run or
// flock(1) does; returns the descriptor that holds it, which no program
// started afterwards shares.
int LockWhole(const std::string& path, LockKind kind = LockKind::OpenFileDescription) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole;
  std::memset(&whole, 0, sizeof whole);
  whole.l_type = F_WRLCK;
  const bool locked = fd >= 0 && (kind == LockKind::Flock ? flock(fd, LOCK_EX | LOCK_NB)
                                                          : fcntl(fd, F_OFD_SETLK, &whole)) == 0;
  if (!locked) ADD_FAILURE() << "could not lock " << path;
  return fd;
}

// Waits up to 10 s for a started run to have made a.his in `dir` hold
// `bytes`.
void AwaitHistory(const std::string& dir, const std::string& bytes) {
  for (int k = 0; k < 2000 && ReadBytes(dir + "/a.his") != bytes; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// True while the process has not ended.
bool Running(pid_t child) {
  siginfo_t ended{};
  return waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == 0;
}

TEST(HostSafety, ARunWaitsForTheHistoryLockOfAnotherAndAStopEndsTheWait) {
  // While another holds a lock of either kind the run has printed its
  // history phase line and touched nothing; Ctrl-C in brellin (255) or
  // SIGTERM ends the wait, and once the lock is let go the run patches.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  const int inLog = (1000 + 6) / 7;
  for (const Program& program : BothPrograms()) {
    for (LockKind kind : {LockKind::OpenFileDescription, LockKind::Flock}) {
      for (bool stopped : {true, false}) {
        SCOPED_TRACE(program.usageName + (kind == LockKind::Flock ? ", flock()" : ", fcntl()") +
                     (stopped ? ", stopped" : ", lock let go"));
        std::string dir = Scratch(f);
        int holder = LockWhole(dir + "/a.his", kind);
        pid_t child = StartIn(program, {"a.log", "a.his"}, dir);
        AwaitFileOpen(child, "/a.his");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(Running(child)) << "the run did not wait for the lock";
        EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.history);
        const int signal = IsBrel2(program) ? SIGTERM : SIGINT;
        if (stopped) {
          kill(child, signal);
        } else {
          close(holder);
        }
        const int status = WaitAtMost(child, 10);
        if (stopped) {
          close(holder);
          EXPECT_EQ(status, IsBrel2(program) ? 128 + SIGTERM : 255);
          EXPECT_SAME_BYTES(ReadBytes(dir + "/out"), BannerLines(program) + PhaseLines(3));
          EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.history);
        } else {
          EXPECT_EQ(status, 0);
          EXPECT_SAME_BYTES(ReadBytes(dir + "/out"), BannerLines(program) + PhaseLines(3) +
                                                         SummaryLines(inLog, 1000, inLog));
          EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.patched);
        }
        EXPECT_SAME_BYTES(ReadBytes(dir + "/err"), "");
      }
    }
  }
}

TEST(HostSafety, ALockTheCallerHoldsIsTheRunsOwnAndAStrangersIsNamed) {
  // A lock held through a descriptor the run inherits on the history (flock
  // h brellin ..., exec 9<>h; flock 9) is held for the run: it patches at
  // once. One held elsewhere is waited for, and after a moment the run says
  // on standard error what it waits for.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  const int inLog = (1000 + 6) / 7;
  const std::string complete = PhaseLines(3) + SummaryLines(inLog, 1000, inLog);
  for (const Program& program : BothPrograms()) {
    for (LockKind kind : {LockKind::OpenFileDescription, LockKind::Flock}) {
      SCOPED_TRACE(program.usageName + (kind == LockKind::Flock ? ", flock()" : ", fcntl()"));
      std::string dir = Scratch(f);
      int held = LockWhole(dir + "/a.his", kind);
      ASSERT_EQ(fcntl(held, F_SETFD, 0), 0);  // the run inherits it
      pid_t child = StartIn(program, {"a.log", "a.his"}, dir);
      close(held);
      EXPECT_EQ(WaitAtMost(child, 10), 0) << "-1: the run waited for its caller's lock";
      EXPECT_SAME_BYTES(ReadBytes(dir + "/out"), BannerLines(program) + complete);
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.patched);
      EXPECT_SAME_BYTES(ReadBytes(dir + "/err"), "");

      dir = Scratch(f);
      held = LockWhole(dir + "/a.his", kind);
      child = StartIn(program, {"a.log", "a.his"}, dir);
      const std::string waiting =
          kind == LockKind::Flock
              ? "Waiting for a.his: process " + std::to_string(getpid()) +
                    " holds a flock() lock on it\r\n"
              : "Waiting for a.his: another process holds an fcntl() lock on it\r\n";
      for (int k = 0; k < 1000 && ReadBytes(dir + "/err").empty(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_SAME_BYTES(ReadBytes(dir + "/err"), waiting);
      EXPECT_TRUE(Running(child)) << "the run did not wait for the lock";
      close(held);
      EXPECT_EQ(WaitAtMost(child, 10), 0);
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.patched);
    }
  }
}

// Writes `bytes` into the FIFO at `path` once a reader has opened it, waits
// at `together` and only then closes it, so that the readers of two such
// FIFOs reach their end of file at the same moment.
void FeedAndCloseTogether(const std::string& path, const std::string& bytes,
                          std::barrier<>& together) {
  int fd = open(path.c_str(), O_WRONLY);
  for (size_t at = 0; fd >= 0 && at < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  together.arrive_and_wait();
  close(fd);
}

TEST(HostSafety, TwoRunsAtOnceGiveTheResultOfTheTwoInTurn) {
  // Two logs, one spanning every tenth record and one the records five
  // after them, so that every chunk takes patches from both. Each log comes
  // through a FIFO closed at the same moment as the other, so that the two
  // history phases start together.
  constexpr int Records = 320000;
  const SpanFixture first = MakeSpanFixture(Records, 10, 0);
  const SpanFixture second = MakeSpanFixture(Records, 10, 5);
  const std::string dir = Scratch(first);
  const std::string complete = PhaseLines(3) + SummaryLines(Records / 10, Records, Records / 10);

  // The two in turn, from files.
  WriteBytes(dir + "/b.log", second.log);
  ASSERT_EQ(RunIn(Brellin(), dir, {"a.log", "a.his"}).status, 0);
  ASSERT_EQ(RunIn(Brellin(), dir, {"b.log", "a.his"}).status, 0);
  const std::string inTurn = ReadBytes(dir + "/a.his");
  ASSERT_TRUE(inTurn != first.patched && inTurn != second.patched);

  const std::vector<std::pair<const Program*, const Program*>> pairs = {
      {&Brellin(), &Brellin()}, {&Brel2(), &Brel2()}, {&Brellin(), &Brel2()}};
  int runs = 0, lossyRuns = 0, recordsLost = 0;
  for (int round = 0; round < 4; ++round) {
    for (const auto& [one, other] : pairs) {
      SCOPED_TRACE(one->usageName + " and " + other->usageName + ", round " +
                   std::to_string(round));
      WriteBytes(dir + "/a.his", first.history);
      std::vector<std::string> runDirs;
      for (const char* name : {"one", "other"}) {
        const std::string runDir = dir + "/" + name;
        std::filesystem::create_directory(runDir);
        const std::string fifo = runDir + "/log";
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        runDirs.push_back(runDir);
      }
      pid_t a = StartIn(*one, {"log", "../a.his", "../ORVANE.LNG"}, runDirs[0]);
      pid_t b = StartIn(*other, {"log", "../a.his", "../ORVANE.LNG"}, runDirs[1]);
      std::barrier together(2);
      std::thread feedA(FeedAndCloseTogether, runDirs[0] + "/log", std::cref(first.log),
                        std::ref(together));
      std::thread feedB(FeedAndCloseTogether, runDirs[1] + "/log", std::cref(second.log),
                        std::ref(together));
      feedA.join();
      feedB.join();
      EXPECT_EQ(WaitAtMost(a, 30), 0);
      EXPECT_EQ(WaitAtMost(b, 30), 0);
      EXPECT_SAME_BYTES(ReadBytes(runDirs[0] + "/out"), BannerLines(*one) + complete);
      EXPECT_SAME_BYTES(ReadBytes(runDirs[1] + "/out"), BannerLines(*other) + complete);
      const std::string after = ReadBytes(dir + "/a.his");
      ASSERT_EQ(after.size(), inTurn.size());
      int lost = 0;
      for (size_t r = 2; r + 100 <= after.size(); r += 100) {
        if (after.compare(r, 100, inTurn, r, 100) != 0) ++lost;
      }
      ++runs;
      if (lost != 0) ++lossyRuns;
      recordsLost += lost;
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(lossyRuns, 0) << lossyRuns << " of " << runs << " pairs lost " << recordsLost
                          << " records' patches";
}

// A pipe or a stream socket (what a service manager gives as standard
// output) that is full and that nobody reads: the test keeps its reading end
// open and never reads it. Both ends are closed in a program started.
struct FullChannel {
  int reading = -1;
  int writing = -1;
};

FullChannel MakeFullChannel(bool socket) {
  int ends[2];
  const bool made = socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0
                           : pipe2(ends, O_CLOEXEC) == 0;
  if (!made) ADD_FAILURE() << "no pipe or socket";
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  while (write(ends[1], filler.data(), filler.size()) > 0) {
  }
  while (write(ends[1], "f", 1) > 0) {
  }
  // The program inherits this description: its writes must wait.
  fcntl(ends[1], F_SETFL, 0);
  return {ends[0], ends[1]};
}

TEST(HostSafety, OneEndingSignalEndsARunWhoseOutputNobodyReads) {
  // A service manager sends one SIGTERM and waits. The run has done its work
  // and its output waits for room in a full pipe or socket: one signal ends
  // it at once, of the signal (brellin's Ctrl-C with 255), with its output
  // dropped. The time limit is generous for a busy machine; the run ends in
  // far less.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  const std::vector<std::pair<bool, int>> rows = {
      {false, SIGTERM}, {false, SIGHUP}, {false, SIGINT}, {true, SIGTERM}};
  for (const Program& program : BothPrograms()) {
    for (const auto& [socket, signal] : rows) {
      SCOPED_TRACE(program.usageName + (socket ? ", socket" : ", pipe") + ", signal " +
                   std::to_string(signal));
      const std::string dir = Scratch(f);
      const FullChannel full = MakeFullChannel(socket);
      StartOptions options;
      options.stdoutDescriptor = full.writing;
      pid_t child = StartIn(program, {"a.log", "a.his"}, dir, options);
      close(full.writing);
      AwaitHistory(dir, f.patched);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_TRUE(Running(child)) << "the output did not wait";
      kill(child, signal);
      const int status = WaitAtMost(child, 10);
      close(full.reading);
      EXPECT_EQ(status, !IsBrel2(program) && signal == SIGINT ? 255 : 128 + signal)
          << "one signal did not end the run (-1: it still ran after 10 s)";
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.patched);
      EXPECT_SAME_BYTES(ReadBytes(dir + "/err"), "");
      if (HasFailure()) return;
    }
  }
}

TEST(HostSafety, AnEndedRunLeavesTheSharedOutputsFlagsAsTheyWere) {
  // The run's output waits in a full pipe or socket when a signal ends it:
  // the run stops its waits without changing the open file description it
  // shares with the process that started it (here the test), also where
  // /proc/self/fd cannot be read to open a description of its own.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  const std::string hiding = HideDescriptorDirectoryRefusal();
  struct Row {
    const char* id;
    bool socket;
    bool hiddenDescriptorDirectory;
  };
  for (const Row& row :
       {Row{"pipe", false, false}, Row{"socket", true, false},
        Row{"pipe, no /proc/self/fd", false, true}, Row{"socket, no /proc/self/fd", true, true}}) {
    if (row.hiddenDescriptorDirectory && !hiding.empty()) {
      std::cout << "[  SKIPPED ] " << row.id << ": " << hiding << "\n";
      continue;
    }
    for (const Program& program : BothPrograms()) {
      for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(program.usageName + ", " + row.id + ", signal " + std::to_string(signal));
        const std::string dir = Scratch(f);
        const FullChannel full = MakeFullChannel(row.socket);
        StartOptions options;
        options.stdoutDescriptor = full.writing;
        options.hiddenDescriptorDirectory = row.hiddenDescriptorDirectory;
        const pid_t child = StartIn(program, {"a.log", "a.his"}, dir, options);
        AwaitHistory(dir, f.patched);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(Running(child)) << "the output did not wait";
        kill(child, signal);
        const int status = WaitAtMost(child, 10);
        EXPECT_EQ(status, !IsBrel2(program) && signal == SIGINT ? 255 : 128 + signal);
        EXPECT_EQ(fcntl(full.writing, F_GETFL) & O_NONBLOCK, 0) << "the run left O_NONBLOCK on";
        close(full.writing);
        close(full.reading);
        if (HasFailure()) return;
      }
    }
  }
}

TEST(HostSafety, TwoEndingSignalsWriteTheOutputAndEndWithTheFirst) {
  // Two ending signals sent at once while the run waits for the history
  // lock: the collected output is written, the history is untouched, and the
  // run ends of the first signal it took. Pending together, the lower one is
  // taken first, so the status is the first's where the first sent is lower.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  const std::vector<std::pair<int, int>> pairs = {{SIGHUP, SIGTERM},  {SIGTERM, SIGHUP},
                                                  {SIGHUP, SIGQUIT},  {SIGQUIT, SIGTERM},
                                                  {SIGTERM, SIGQUIT}, {SIGQUIT, SIGHUP}};
  for (const Program& program : BothPrograms()) {
    for (const auto& [first, second] : pairs) {
      SCOPED_TRACE(program.usageName + ", signals " + std::to_string(first) + " then " +
                   std::to_string(second));
      const std::string dir = Scratch(f);
      const int holder = LockWhole(dir + "/a.his");
      const pid_t child = StartIn(program, {"a.log", "a.his"}, dir);
      AwaitFileOpen(child, "/a.his");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(child, first);
      kill(child, second);
      const int status = WaitAtMost(child, 10);
      close(holder);
      if (first < second) {
        EXPECT_EQ(status, 128 + first);
      } else {
        EXPECT_TRUE(status == 128 + first || status == 128 + second) << status;
      }
      EXPECT_SAME_BYTES(ReadBytes(dir + "/out"), BannerLines(program) + PhaseLines(3));
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.history);
    }
  }
}

TEST(HostSafety, ABreakIgnoredAtStartStaysIgnored) {
  // A shell script's background job starts with SIGINT and SIGQUIT ignored,
  // so that a Ctrl-C meant for the foreground does not stop it. Sent while
  // the run waits for the history lock, they change nothing.
  const SpanFixture f = MakeSpanFixture(1000, 7);
  const int inLog = (1000 + 6) / 7;
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    const std::string dir = Scratch(f);
    const int holder = LockWhole(dir + "/a.his");
    StartOptions options;
    options.scriptBackground = true;
    const pid_t shell = StartIn(program, {"a.log", "a.his"}, dir, options);
    const pid_t child = ProgramOf(shell);
    ASSERT_GT(child, 0);
    AwaitFileOpen(child, "/a.his");
    kill(child, SIGINT);
    kill(child, SIGQUIT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Running(shell)) << "the run ended";
    close(holder);
    EXPECT_EQ(WaitAtMost(shell, 10), 0);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/out"),
                      BannerLines(program) + PhaseLines(3) + SummaryLines(inLog, 1000, inLog));
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), f.patched);
  }
}

}  // namespace
