// Kills in the middle of a run: both programs patch a history file of 32 MB
// and are killed with SIGKILL at random moments of the history phase; brellin
// is also stopped with Ctrl-C (SIGINT), and both are ended by the signals that
// end a process (SIGTERM, SIGHUP, SIGQUIT, and Ctrl-C in brel-2). After every
// kill the history file must keep its length and every byte outside 28-35 of
// each record. A SIGKILL may cut a chunk's write short, so the records left
// holding neither their old nor their new offsets are counted and reported; a
// Ctrl-C in brellin ends the run only between platform calls, and an ending
// signal waits until a chunk's write has returned, so they must leave no such
// record, every chunk either as it was or fully patched, and no error line.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/program_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr size_t RecordSize = 100;
constexpr size_t ChunkBytes = 30000;
constexpr int HistoryRecords = 320000;
constexpr int Kills = 30;

// The fixture: a history file of HistoryRecords records, every tenth of them
// patched by a complete run. The log is short beside the history file, so
// most of a run is its history phase.
struct LargeFixture {
  std::string dir;
  std::string history;
  std::string patched;
};

const LargeFixture& Large() {
  static const LargeFixture* fixture = [] {
    auto* f = new LargeFixture;
    f->dir = MakeScratchDirectory();
    WriteBytes(f->dir + "/ORVANE.LNG", TestLanguage());
    SpanFixture spans = MakeSpanFixture(HistoryRecords, 10);
    WriteBytes(f->dir + "/a.log", spans.log);
    f->history = std::move(spans.history);
    f->patched = std::move(spans.patched);
    return f;
  }();
  return *fixture;
}

// A running program on the fixture's log and history file, on its date.
pid_t Start(const Program& program, const std::string& dir) {
  return StartProgram(program, {"a.log", "a.his"}, dir, {.fakeDate = RunDate});
}

// The whole of a large file, read in one go.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return bytes;
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  close(fd);
  return bytes;
}

// True once the process has a handler of `signal` in place.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

// Waits until the history phase of `child` has begun, or it has ended.
void AwaitHistoryPhase(pid_t child) {
  AwaitFileOpen(child, "/a.his");
}

// How long the history phase of a whole run lasts, from the open of the
// history file to the end of the process.
double TimeHistoryPhase(const Program& program, const LargeFixture& f) {
  WriteBytes(f.dir + "/a.his", f.history);
  pid_t child = Start(program, f.dir);
  AwaitHistoryPhase(child);
  Clock::time_point begin = Clock::now();
  EXPECT_EQ(WaitForProgram(child), 0);
  double phase = Seconds(Clock::now() - begin).count();
  EXPECT_SAME_BYTES(ReadWhole(f.dir + "/a.his"), f.patched) << "a complete run patched otherwise";
  return phase;
}

// How the records of a history file stand after a kill, counting only the
// records that a complete run patches.
struct KillDamage {
  int patched = 0;
  int original = 0;
  int torn = 0;  // neither the old nor the new offsets
  int mixedChunks = 0;
  bool patchedAfterUnpatched = false;
};

// Asserts that only offset fields changed; counts the records and chunks.
KillDamage Inspect(const LargeFixture& f, const std::string& after) {
  KillDamage damage;
  EXPECT_EQ(after.size(), f.history.size()) << "the history file changed its length";
  if (after.size() != f.history.size()) return damage;
  const size_t wholeRecords = (after.size() - 2) / RecordSize;
  const size_t tail = 2 + wholeRecords * RecordSize;
  if (after.compare(0, 2, f.history, 0, 2) != 0 ||
      after.compare(tail, std::string::npos, f.history, tail, std::string::npos) != 0) {
    ADD_FAILURE() << "the signature or the trailing bytes changed";
    return damage;
  }
  bool unpatchedSeen = false;
  for (size_t start = 2; start < tail; start += ChunkBytes) {
    int patched = 0, original = 0;
    for (size_t r = start; r < std::min(start + ChunkBytes, tail); r += RecordSize) {
      if (after.compare(r, 28, f.history, r, 28) != 0 ||
          after.compare(r + 36, 64, f.history, r + 36, 64) != 0) {
        ADD_FAILURE() << "record " << (r - 2) / RecordSize << " changed outside bytes 28-35";
        return damage;
      }
      if (f.patched.compare(r + 28, 8, f.history, r + 28, 8) == 0) continue;
      if (after.compare(r + 28, 8, f.patched, r + 28, 8) == 0) {
        ++patched;
      } else if (after.compare(r + 28, 8, f.history, r + 28, 8) == 0) {
        ++original;
      } else {
        ++damage.torn;
      }
    }
    damage.patched += patched;
    damage.original += original;
    if (patched != 0 && original != 0) ++damage.mixedChunks;
    if (patched != 0 && unpatchedSeen) damage.patchedAfterUnpatched = true;
    if (original != 0) unpatchedSeen = true;
  }
  return damage;
}

std::mt19937& Random() {
  static std::mt19937 random = [] {
    unsigned seed = std::random_device{}();
    std::cout << "kill moments from seed " << seed << "\n";
    return std::mt19937(seed);
  }();
  return random;
}

TEST(Kill, SigkillInTheHistoryPhaseChangesOnlyOffsetFields) {
  const LargeFixture& f = Large();
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    const double phase = TimeHistoryPhase(program, f);
    std::uniform_real_distribution<double> moment(0, phase);
    int inHistoryPhase = 0, torn = 0, tornKills = 0;
    for (int k = 0; k < Kills; ++k) {
      WriteBytes(f.dir + "/a.his", f.history);
      const double delay = moment(Random());
      pid_t child = Start(program, f.dir);
      AwaitHistoryPhase(child);
      std::this_thread::sleep_for(Seconds(delay));
      kill(child, SIGKILL);
      const int status = WaitForProgram(child);
      const KillDamage damage = Inspect(f, ReadWhole(f.dir + "/a.his"));
      if (HasFailure()) {
        ADD_FAILURE() << "kill " << k << " after " << delay << " s, status " << status;
        return;
      }
      if (damage.patched != 0 && damage.original != 0) ++inHistoryPhase;
      torn += damage.torn;
      if (damage.torn != 0) ++tornKills;
    }
    std::cout << program.usageName << ": " << Kills << " SIGKILLs survived (history phase " << phase
              << " s), " << inHistoryPhase << " in the middle of the history pass; " << torn
              << " records torn, by " << tornKills << " kills\n";
  }
}

// Sends `signals` in turn, Kills times, each at a random moment of the
// history phase of a run of `program`: a signal the program catches. No run
// may leave a record torn, a chunk half-written or an error line; a run the
// signal stopped ends with `stoppedStatus` of it, its output collected so far
// (the banner and the three phase lines) written; one it reached after the
// work wrote the whole output. Prints the tally as `what`.
void SendDuringTheHistoryPhase(const Program& program, const std::vector<int>& signals,
                               int (*stoppedStatus)(int), const std::string& what) {
  const LargeFixture& f = Large();
  const double phase = TimeHistoryPhase(program, f);
  std::uniform_real_distribution<double> moment(0, phase);
  int stopped = 0, inHistoryPhase = 0;
  for (int k = 0; k < Kills; ++k) {
    const int signal = signals[k % signals.size()];
    SCOPED_TRACE("send " + std::to_string(k) + " of signal " + std::to_string(signal));
    WriteBytes(f.dir + "/a.his", f.history);
    const double delay = moment(Random());
    pid_t child = Start(program, f.dir);
    // The handler is in place long before the history phase.
    AwaitHistoryPhase(child);
    if (HasFileOpen(child, "/a.his")) {
      EXPECT_TRUE(Catches(child, signal));
    }
    std::this_thread::sleep_for(Seconds(delay));
    kill(child, signal);
    const int status = WaitForProgram(child);
    const std::string out = ReadBytes(f.dir + "/out");
    const std::string after = ReadWhole(f.dir + "/a.his");
    EXPECT_SAME_BYTES(ReadBytes(f.dir + "/err"), "");
    const KillDamage damage = Inspect(f, after);
    EXPECT_EQ(damage.torn, 0);
    EXPECT_EQ(damage.mixedChunks, 0);
    EXPECT_FALSE(damage.patchedAfterUnpatched);
    const std::string partial = BannerLines(program) + PhaseLines(3);
    if (out != partial) {
      // The signal came after the run's work, while it collected or wrote
      // its summary: the lines collected so far are written whole, and the
      // process still ends of a signal that ends it.
      const int summary = HistoryRecords / 10;
      const std::string complete = partial + SummaryLines(summary, HistoryRecords, summary);
      EXPECT_TRUE(complete.starts_with(out) && out.ends_with("\r\n")) << out;
      EXPECT_TRUE(status == stoppedStatus(signal) || (status == 0 && out == complete)) << status;
      EXPECT_SAME_BYTES(after, f.patched);
    } else {
      EXPECT_EQ(status, stoppedStatus(signal));
      ++stopped;
      if (damage.patched != 0 && damage.original != 0) ++inHistoryPhase;
    }
    if (testing::Test::HasFailure()) return;
  }
  std::cout << program.usageName << ": " << Kills << " " << what << " survived, " << stopped
            << " stopped the run (" << inHistoryPhase
            << " in the middle of the history pass); no record torn\n";
}

TEST(Kill, CtrlCInBrellinStopsBetweenPlatformCalls) {
  SendDuringTheHistoryPhase(
      Brellin(), {SIGINT}, [](int) { return 255; }, "Ctrl-C breaks");
}

TEST(Kill, EndingSignalsWaitForTheChunkWriteAndWriteTheOutput) {
  // The process ends of the signal itself; brel-2 has no break, so Ctrl-C
  // ends it so too.
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    std::vector<int> signals = {SIGTERM, SIGHUP, SIGTERM, SIGHUP, SIGQUIT};
    if (&program == &BothPrograms()[1]) signals.push_back(SIGINT);
    SendDuringTheHistoryPhase(
        program, signals, [](int signal) { return 128 + signal; }, "ending signals");
    if (HasFailure()) return;
  }
}

TEST(Kill, CtrlCEndsBrellinWhileItWaitsOnAPipedLog) {
  // A piped log can keep a platform call waiting: the open until a writer
  // comes, a read until the writer writes. A Ctrl-C then must end the run
  // with 255 at once, not be taken for an error nor wait for the writer.
  const Program& program = Brellin();
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/ORVANE.LNG",
             LanguageFileBytes(470, {{467, "Session end"}, {468, "duration"}}));
  WriteBytes(dir + "/a.his", std::string("\xF1\x00", 2));
  for (bool writerComes : {false, true}) {
    SCOPED_TRACE(writerComes ? "the read waits" : "the open waits");
    const std::string fifo = dir + "/a.log";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    pid_t writer = -1;
    if (writerComes) {
      writer = fork();
      if (writer == 0) {
        // Opens the pipe, writes half a line, and then writes nothing.
        int fd = open(fifo.c_str(), O_WRONLY);
        if (write(fd, "01-03 10:00", 11) != 11) _exit(1);
        sleep(30);
        _exit(0);
      }
    }
    pid_t child = Start(program, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Catches(child, SIGINT));
    kill(child, SIGINT);
    const int status = WaitAtMost(child, 3);
    if (writer > 0) {
      kill(writer, SIGKILL);
      WaitForProgram(writer);
    }
    EXPECT_EQ(status, 255);
    const char* phases = "\xFB Reading language file\r\n\xFB Reading log file\r\n";
    EXPECT_SAME_BYTES(ReadBytes(dir + "/out"), BannerLines(program) + phases);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/err"), "");
  }
}

}  // namespace
