// Hostile and large inputs to both built programs: a log of one 100 MiB line,
// logs of nothing but line ends or 0x1A, language files of 1 byte, 50 MiB and
// 4 GiB, sparse logs past 4 GiB, standard output that takes nothing, and
// the log given as a pipe. Each run must end with its one clear line and
// status, and the history file must be as the outcome allows. The large files
// are sparse where their content allows, so they cost little disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/program_harness.h"

namespace {

// One history record of 1 March 2026 from 09:00 for a day, its offsets all
// ones so that any patch shows, and 5 trailing bytes.
std::string OneRecordHistory() {
  std::string record(100, '\x33');
  PutWord(record, 8, static_cast<uint32_t>(Seconds(3, 1, 9, 0)));
  PutWord(record, 12, 86400);
  PutWord(record, 28, 0xFFFFFFFF);
  PutWord(record, 32, 0xFFFFFFFF);
  return std::string("\xF1\x00", 2) + record + "tail!";
}

// The history file after record 0 took `open` and `close`.
std::string Patched(const std::string& history, uint32_t open, uint32_t close) {
  std::string patched = history;
  PutWord(patched, 2 + 28, open);
  PutWord(patched, 2 + 32, close);
  return patched;
}

const std::string OpeningLine = "01-03 10:00:00 Session opened by Ada";
const std::string ClosingLine = "01-03 10:30:00 Session end, duration 30";

// Makes `path` `size` bytes long, the bytes not yet written reading as NULs
// and taking no disk.
void Extend(const std::string& path, uint64_t size) {
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// Writes `bytes` at `offset` of the existing file `path`.
void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// A scratch directory holding the test language file as ORVANE.LNG, the
// one-record history file as a.his and `log` as a.log.
std::string Scratch(const std::string& log) {
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
  WriteBytes(dir + "/a.his", OneRecordHistory());
  WriteBytes(dir + "/a.log", log);
  return dir;
}

// Runs the program on a.log and a.his in `dir`, its standard output going to
// `stdoutPath` when one is given, or to a closed pipe.
ProgramRun RunOnScratch(const Program& program, const std::string& dir,
                        const std::string& stdoutPath = "", bool closedStdout = false) {
  RunOptions options;
  options.directory = dir;
  options.fakeDate = RunDate;
  options.stdoutPath = stdoutPath;
  options.closedStdout = closedStdout;
  return RunProgram(program, {"a.log", "a.his"}, options);
}

TEST(HostileInput, LogOfOne100MiBLine) {
  // A closing line that goes on for 100 MiB of NULs, with no line end: its
  // first 255 bytes are its text, and it pairs with no opening line.
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    std::string dir = Scratch(ClosingLine);
    Extend(dir + "/a.log", 100u << 20);
    ProgramRun run = RunOnScratch(program, dir);
    EXPECT_SAME_BYTES(run.out, BannerLines(program) + PhaseLines(3) + SummaryLines(1, 1, 1));
    EXPECT_EQ(run.status, 0);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), Patched(OneRecordHistory(), 0, 0));
  }
}

TEST(HostileInput, LogsOfOnlyLineEndsOrEndOfText) {
  // Three blocks and a bit of one byte: thousands of empty lines, or (0x1A in
  // brel-2) no line at all; never a record.
  const size_t size = 3 * 65520 + 5;
  for (char byte : {'\r', '\n', '\x1A'}) {
    for (const Program& program : BothPrograms()) {
      SCOPED_TRACE(program.usageName + " with byte " + std::to_string(byte));
      std::string dir = Scratch(std::string(size, byte));
      ProgramRun run = RunOnScratch(program, dir);
      EXPECT_SAME_BYTES(run.out,
                        BannerLines(program) + PhaseLines(2) + Line("Error 9: No records found"));
      EXPECT_EQ(run.status, 9);
      EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), OneRecordHistory());
    }
  }
}

TEST(HostileInput, LanguageFilesOfOneByte50MiBAnd4GiB) {
  const std::string log = OpeningLine + "\r\n" + ClosingLine + "\r\n";
  const uint32_t close = static_cast<uint32_t>(OpeningLine.size() + 2);
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    std::string dir = Scratch(log);
    WriteBytes(dir + "/ORVANE.LNG", std::string(1, '\0'));
    ProgramRun run = RunOnScratch(program, dir);
    EXPECT_SAME_BYTES(run.out,
                      BannerLines(program) + PhaseLines(1) + Line("Error 8: Bad language file"));
    EXPECT_EQ(run.status, 8);

    // 4 GiB, valid strings first: positions past 32 bits cannot be indexed,
    // so the file gives no strings and is not even read.
    WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
    Extend(dir + "/ORVANE.LNG", uint64_t{1} << 32);
    run = RunOnScratch(program, dir);
    EXPECT_SAME_BYTES(run.out,
                      BannerLines(program) + PhaseLines(1) + Line("Error 8: Bad language file"));
    EXPECT_EQ(run.status, 8);

    // The strings, then 50 MiB of text: one last string that never ends.
    WriteBytes(dir + "/ORVANE.LNG", TestLanguage() + std::string(50u << 20, 'x'));
    run = RunOnScratch(program, dir);
    EXPECT_SAME_BYTES(run.out, BannerLines(program) + PhaseLines(3) + SummaryLines(1, 1, 1));
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), Patched(OneRecordHistory(), 0, close));

    // The strings, then 50 MiB of NULs: 52 million empty strings to index.
    WriteBytes(dir + "/a.his", OneRecordHistory());
    WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
    Extend(dir + "/ORVANE.LNG", TestLanguage().size() + (50u << 20));
    run = RunOnScratch(program, dir);
    EXPECT_SAME_BYTES(run.out, BannerLines(program) + PhaseLines(3) + SummaryLines(1, 1, 1));
    EXPECT_EQ(run.status, 0);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), Patched(OneRecordHistory(), 0, close));
  }
}

// Runs both programs on a sparse log of `head`, NULs up to 4 GiB and then
// `tail`, with `language` as the language file, and expects each run to end
// with 201 before the history file is opened.
void ExpectRangeErrorPast4GiB(const std::string& language, const std::string& head,
                              const std::string& tail) {
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    std::string dir = Scratch(head);
    WriteBytes(dir + "/ORVANE.LNG", language);
    Extend(dir + "/a.log", uint64_t{1} << 32);
    WriteAt(dir + "/a.log", uint64_t{1} << 32, tail);
    ProgramRun run = RunOnScratch(program, dir);
    EXPECT_SAME_BYTES(run.out,
                      BannerLines(program) + PhaseLines(2) + Line("Error 201: Range check error"));
    EXPECT_EQ(run.status, 201);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), OneRecordHistory());
  }
}

TEST(HostileInput, ClosingLinePast4GiBInASparseLog) {
  // An opening line, then NULs up to 4 GiB, then a closing line: its offset
  // does not fit the history file's 32-bit fields, so the run ends before the
  // history file is opened.
  ExpectRangeErrorPast4GiB(TestLanguage(), OpeningLine + "\r\n", "\r\n" + ClosingLine + "\r\n");
}

TEST(HostileInput, EveryLineOpensPast4GiBWithAnEmptyMarker) {
  // With an empty opening marker every line is an opening line, so an
  // ordinary line past 4 GiB ends the run as a closing line there would. The
  // 'S' (the closing fragment's first byte) in the long line before it makes
  // the scan look for the fragment there, and the line past 4 GiB holds none,
  // so only its being an opening line makes it examined.
  const std::string emptyMarker = LanguageFileBytes(
      470, {{2, "Session opened by %s"}, {17, "%d"}, {467, "Session end"}, {468, "duration"}});
  ExpectRangeErrorPast4GiB(emptyMarker, ClosingLine + "\r\nS", "\r\n01-03 11:00:00 nothing\r\n");
}

TEST(HostileInput, StandardOutputThatTakesNothing) {
  // The run's work is done before its collected output is written; when that
  // write fails, only the last-resort line on standard error tells.
  const std::string log = OpeningLine + "\r\n" + ClosingLine + "\r\n";
  const uint32_t close = static_cast<uint32_t>(OpeningLine.size() + 2);
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    const bool isBrellin = &program == &BothPrograms()[0];
    std::string dir = Scratch(log);
    ProgramRun run = RunOnScratch(program, dir, "/dev/full");
    EXPECT_SAME_BYTES(run.err, "Runtime error 101\r\n");
    EXPECT_EQ(run.status, 101);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), Patched(OneRecordHistory(), 0, close));

    // A failed run (no record in an empty log): its error line cannot be
    // written either.
    dir = Scratch(log);
    WriteBytes(dir + "/a.log", "");
    ProgramRun failed = RunOnScratch(program, dir, "/dev/full");
    EXPECT_SAME_BYTES(failed.err, "Runtime error 101\r\n");
    EXPECT_EQ(failed.status, 101);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), OneRecordHistory());

    dir = Scratch(log);
    ProgramRun closed = RunOnScratch(program, dir, "", true);
    EXPECT_SAME_BYTES(closed.err, isBrellin ? "Runtime error 101\r\n" : "Runtime error -32659\r\n");
    EXPECT_EQ(closed.status, isBrellin ? 101 : 109);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), Patched(OneRecordHistory(), 0, close));
  }
}

// Writes `bytes` into the FIFO at `path` in small pieces with pauses, once a
// reader has opened it; gives up after ten seconds without one.
void FeedPipe(const std::string& path, const std::string& bytes) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 10000; ++tries) {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (fd < 0) return;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  for (size_t at = 0; at < bytes.size();) {
    size_t piece = std::min<size_t>(bytes.size() - at, 7919);
    ssize_t n = write(fd, bytes.data() + at, piece);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(fd);
}

TEST(HostileInput, LogGivenAsAPipe) {
  // A log of several blocks, its span at the end, arriving through a FIFO in
  // pieces: the reads loop until their count or the end, so every offset is
  // what the same log gives as a file.
  std::string log;
  for (int i = 0; i < 5000; ++i) log += "01-03 09:00:00 filler line " + std::to_string(i) + "\r\n";
  const uint32_t open = static_cast<uint32_t>(log.size());
  log += OpeningLine + "\r\n";
  const uint32_t close = static_cast<uint32_t>(log.size());
  log += ClosingLine + "\r\n";
  ASSERT_GT(log.size(), 2u * 65520);
  for (const Program& program : BothPrograms()) {
    SCOPED_TRACE(program.usageName);
    std::string dir = Scratch("");
    std::string fifo = dir + "/a.log";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    std::thread writer(FeedPipe, fifo, log);
    ProgramRun run = RunOnScratch(program, dir);
    writer.join();
    EXPECT_SAME_BYTES(run.out, BannerLines(program) + PhaseLines(3) + SummaryLines(1, 1, 1));
    EXPECT_EQ(run.status, 0);
    EXPECT_SAME_BYTES(ReadBytes(dir + "/a.his"), Patched(OneRecordHistory(), open, close));
  }
}

}  // namespace
