// Test support shared by the tests of the two line readers: runs a log's bytes
// through a reader (from a scratch file, from a named pipe, or from the memory
// host with fills cut short) and gives every line the reader delivered.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logscan/line_source.h"
#include "platform/end_path.h"
#include "tests/line_rules_testing.h"
#include "tests/memory_host.h"
#include "tests/scratch_directory.h"

// Bytes the readers' tables are made of: 0x1A, NUL, a run of `count` bytes
// `byte`, and `size` bytes of log that make one line of 'p' bytes ended by
// CR LF, which a reader delivers as Padding.
inline const std::string Sub = "\x1A";
inline const std::string Nul(1, '\0');
inline std::string Bytes(size_t count, char byte) {
  return std::string(count, byte);
}
inline std::string Pad(size_t size) {
  return Bytes(size - 2, 'p') + "\r\n";
}
inline const std::string Padding = Bytes(255, 'p');

// Shows a line with its offset and its bytes, each byte outside 0x20-0x7E as
// \xNN.
inline std::string DescribeLine(const DeliveredLine& line) {
  std::string shown = "(";
  shown += std::to_string(line.offset);
  shown += ", \"";
  for (unsigned char byte : line.text) {
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      shown += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown + "\")";
}

// Expects `actual` to be `expected`, naming the first line that differs.
inline void ExpectSameLines(const std::vector<DeliveredLine>& actual,
                            const std::vector<DeliveredLine>& expected) {
  const size_t common = actual.size() < expected.size() ? actual.size() : expected.size();
  for (size_t i = 0; i < common; ++i) {
    if (!(actual[i] == expected[i])) {
      ADD_FAILURE() << "line " << i << " is " << DescribeLine(actual[i]) << ", expected "
                    << DescribeLine(expected[i]);
      return;
    }
  }
  if (actual.size() != expected.size()) {
    ADD_FAILURE() << actual.size() << " lines delivered, expected " << expected.size()
                  << "; the first extra or missing one is "
                  << DescribeLine(actual.size() > common ? actual[common] : expected[common]);
  }
}

// A fresh name for a log, in a scratch directory of its own.
inline std::string TemporaryLogName() {
  return MakeScratchDirectory() + "/log";
}

// Reads the named log through a Reader the way the log phase does, from
// PrepareLog to ReleaseLogBuffer.
template <LineSource Reader>
std::vector<DeliveredLine> ReadLinesOfLog(const std::string& name) {
  std::vector<DeliveredLine> lines;
  Reader reader;
  PrepareLog(reader, name);
  OpenLog(reader);
  ShortString text;
  while (!AtLogEnd(reader)) {
    const uint64_t offset = ReadLogLine(reader, text);
    lines.push_back({offset, std::string(ShortStringView(text))});
  }
  EXPECT_TRUE(AtLogEnd(reader)) << "the end of the log must stay the end";
  ReleaseLogBuffer(reader);
  return lines;
}

// Writes `bytes` to a new scratch file and gives its name.
inline std::string WriteTemporaryLog(std::string_view bytes) {
  const std::string name = TemporaryLogName();
  WriteBytes(name, bytes);
  return name;
}

// Writes `bytes` to a scratch file and reads it through a Reader.
template <LineSource Reader>
std::vector<DeliveredLine> ReadLinesOf(std::string_view bytes) {
  const std::string name = WriteTemporaryLog(bytes);
  std::vector<DeliveredLine> lines = ReadLinesOfLog<Reader>(name);
  return lines;
}

// Reads `bytes` from the memory host, whose first fills end early after the
// given numbers of bytes, as a log that is still being written would: a read
// at such an end gives 0 and lets the next fill through. Each number must be
// below LogBufferSize.
template <LineSource Reader>
std::vector<DeliveredLine> ReadLinesWithShortFills(std::string_view bytes,
                                                   const std::vector<size_t>& fillSizes) {
  MemoryHostGuard host;
  MemoryFile& log = AddMemoryFile("log", bytes);
  size_t end = 0;
  for (size_t size : fillSizes) log.pieceEnds.push_back(end += size);
  std::vector<DeliveredLine> lines = ReadLinesOfLog<Reader>(log.name);
  EXPECT_EQ(log.piecesEnded, fillSizes.size()) << "not every short fill was made";
  return lines;
}

// Reads `bytes` through a named pipe that another thread writes in pieces of
// 1000 bytes. The reader must read the pipe to its end, or the writer waits for
// ever.
template <LineSource Reader>
std::vector<DeliveredLine> ReadLinesThroughPipe(std::string_view bytes) {
  const std::string name = TemporaryLogName();
  EXPECT_EQ(mkfifo(name.c_str(), 0600), 0) << name;
  std::thread writer([&name, bytes] {
    const int fd = open(name.c_str(), O_WRONLY);
    for (size_t done = 0; fd >= 0 && done < bytes.size();) {
      const size_t piece = bytes.size() - done < 1000 ? bytes.size() - done : 1000;
      const ssize_t written = write(fd, bytes.data() + done, piece);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    if (fd >= 0) close(fd);
  });
  std::vector<DeliveredLine> lines = ReadLinesOfLog<Reader>(name);
  writer.join();
  return lines;
}

// A log of `count` lines "line00000" to "line<count-1>", each ended by CR LF
// (11 bytes a line), and the lines both readers deliver for it.
inline void MakeNumberedLog(size_t count, std::string& log, std::vector<DeliveredLine>& lines) {
  for (size_t i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "line%05zu", i);
    lines.push_back({log.size(), text});
    log += text;
    log += "\r\n";
  }
}

// A log of about four buffers of random lines: text runs of random length
// (some far past 255 bytes, some past a buffer) with NUL bytes in them and, if
// `withEndOfText`, 0x1A bytes; each run ended by CR LF, CR, LF, LF CR, CR CR LF
// or nothing.
inline std::string RandomLog(unsigned seed, bool withEndOfText) {
  std::mt19937 random(seed);
  const char* const lineEnds[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n", ""};
  std::string log;
  while (log.size() < 4 * LogBufferSize) {
    const unsigned kind = random() % 100;
    const size_t length = kind < 80 ? random() % 40 : kind < 98 ? random() % 600 : random() % 70000;
    for (size_t i = 0; i < length; ++i) {
      const unsigned pick = random() % 200;
      log += pick == 0 && withEndOfText ? '\x1A'
             : pick == 1                ? '\0'
                                        : static_cast<char>('a' + pick % 26);
    }
    log += lineEnds[random() % 6];
  }
  log.erase(log.size() - random() % 3);
  return log;
}

// Checks that a missing log, a failing read and refused memory end the run
// with 2, `readErrorStatus` and 203. The log is written here, not in a death
// test's child, and the memory host installed, so that each child can fail
// its first read or allocation.
template <LineSource Reader>
void ExpectReaderFailuresEndTheRun(int readErrorStatus) {
  struct FailureCase {
    const char* id;
    void (*run)(const std::string& log);
    int status;
  };
  const FailureCase cases[] = {
      {"missing-log", [](const std::string& log) { ReadLinesOfLog<Reader>(log + ".missing"); }, 2},
      {"read-error",
       [](const std::string& log) {
         FailHostCall(HostCall::Read, 1);
         ReadLinesOfLog<Reader>(log);
       },
       readErrorStatus},
      {"no-buffer",
       [](const std::string& log) {
         FailHostCall(HostCall::Malloc, 1);
         Reader reader;
         PrepareLog(reader, log);
       },
       203},
  };
  MemoryHostGuard host;
  const std::string log = WriteTemporaryLog("abc\r\n");
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.id);
    EXPECT_EXIT(row.run(log), testing::ExitedWithCode(row.status), "");
  }
}
