// Tests of the block line reader: the lines and offsets it delivers for a
// log's bytes, read from a file through the platform layer.
#include "logscan/block_line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/end_path.h"
#include "platform/posix_host_calls.h"
#include "tests/line_source_testing.h"

namespace {

// One row of the splitting table: the raw bytes of a log and the lines the reader must deliver for
// them, in order.
struct LogCase {
  const char* id;
  // A std::string carries its own length, so a row can hold NUL bytes, as sub-and-nul-are-text
  // does.
  std::string log;
  // Offset and text of each line. The text is cut to 255 bytes, but the offset counts every byte
  // consumed: in line-of-300 the next line starts at 300 + 2 = 302. An empty list means no line at
  // all, not one empty line.
  std::vector<DeliveredLine> lines;
};

TEST(BlockLineReader, SplitsLinesAsTheBlockRuleSays) {
  // Rows written with B follow the buffer size. Those with plain numbers do not: long-line-across
  // has its x bytes at 65000 to 65999, so it crosses a block boundary only while one falls in that
  // range.
  const size_t B = LogBufferSize;
  // In cr-last-lf-first the "a" is at B-2, the CR at B-1 and the LF at B. The reader must fetch
  // the second block to take the LF along, which puts "b" at B+1; without that, an empty line
  // would appear at B.
  const std::vector<LogCase> cases = {
      {"empty", "", {}},
      {"no-line-end", "abc", {{0, "abc"}}},
      {"crlf-at-end", "abc\r\n", {{0, "abc"}}},
      {"offset-after-crlf", "abc\r\ndef\r\n", {{0, "abc"}, {5, "def"}}},
      {"cr-alone", "ab\rcd\r", {{0, "ab"}, {3, "cd"}}},
      {"lf-alone", "ab\ncd\n", {{0, "ab"}, {3, "cd"}}},
      {"lf-cr", "ab\n\rcd", {{0, "ab"}, {3, ""}, {4, "cd"}}},
      {"cr-cr-lf", "ab\r\r\ncd", {{0, "ab"}, {3, ""}, {5, "cd"}}},
      {"empty-lines", "\r\n\n\r", {{0, ""}, {2, ""}, {3, ""}}},
      {"line-of-300", Bytes(300, 'x') + "\r\nz", {{0, Bytes(255, 'x')}, {302, "z"}}},
      {"line-of-255", Bytes(255, 'x') + "\r\nz", {{0, Bytes(255, 'x')}, {257, "z"}}},
      {"line-of-256", Bytes(256, 'x') + "\nz", {{0, Bytes(255, 'x')}, {257, "z"}}},
      {"sub-and-nul-are-text",
       "a" + Sub + "b" + Nul + "c\r\nd",
       {{0, "a" + Sub + "b" + Nul + "c"}, {7, "d"}}},
      {"sub-after-last-line", "ab\r\n" + Sub, {{0, "ab"}, {4, Sub}}},
      {"sub-alone", Sub, {{0, Sub}}},
      // Around the block boundary at LogBufferSize.
      {"cr-last-lf-first", Pad(B - 2) + "a\r\nb", {{0, Padding}, {B - 2, "a"}, {B + 1, "b"}}},
      {"cr-last-text-first", Pad(B - 2) + "a\rb", {{0, Padding}, {B - 2, "a"}, {B, "b"}}},
      {"cr-last-byte-of-log", Pad(B - 2) + "a\r", {{0, Padding}, {B - 2, "a"}}},
      {"lf-last-cr-first",
       Pad(B - 2) + "a\n\rb",
       {{0, Padding}, {B - 2, "a"}, {B, ""}, {B + 1, "b"}}},
      {"one-block", Pad(B), {{0, Padding}}},
      {"two-blocks", Pad(B) + Pad(B), {{0, Padding}, {B, Padding}}},
      {"one-block-no-line-end", Bytes(B, 'x'), {{0, Bytes(255, 'x')}}},
      {"block-and-one-byte", Pad(B) + "z", {{0, Padding}, {B, "z"}}},
      {"end-at-65519",
       Pad(B - 10) + "abcdefghi\nz",
       {{0, Padding}, {B - 10, "abcdefghi"}, {B, "z"}}},
      {"end-at-65520",
       Pad(B - 10) + "abcdefghij\nz",
       {{0, Padding}, {B - 10, "abcdefghij"}, {B + 1, "z"}}},
      {"end-at-65521",
       Pad(B - 10) + "abcdefghijk\nz",
       {{0, Padding}, {B - 10, "abcdefghijk"}, {B + 2, "z"}}},
      {"short-line-across",
       Pad(B - 10) + "abcdefghijklmnopqrst\r\nz",
       {{0, Padding}, {B - 10, "abcdefghijklmnopqrst"}, {B + 12, "z"}}},
      {"long-line-across",
       Pad(65000) + Bytes(1000, 'x') + "\r\nz",
       {{0, Padding}, {65000, Bytes(255, 'x')}, {66002, "z"}}},
      {"cut-in-second-block",
       Pad(B - 120) + Bytes(300, 'y') + "\r\nz",
       {{0, Padding}, {B - 120, Bytes(255, 'y')}, {B + 182, "z"}}},
      {"line-over-four-blocks",
       Bytes(200000, 'x') + "\r\nz",
       {{0, Bytes(255, 'x')}, {200002, "z"}}},
  };
  for (const LogCase& row : cases) {
    // Names the row in any failure message, since all rows share the one check below.
    SCOPED_TRACE(row.id);
    ExpectSameLines(ReadLinesOf<BlockLineReader>(row.log), row.lines);
  }
}

// A block read shorter than the buffer is the log's last, even when the file
// holds more by then.
TEST(BlockLineReader, ShortReadEndsTheLog) {
  // The first read gives only "ab\r\nc", so end is 5, below LogBufferSize. Once pos reaches 5 the
  // log counts as used up and no second read is made: "c" is the last line and the remaining bytes
  // are never delivered.
  ExpectSameLines(ReadLinesWithShortFills<BlockLineReader>("ab\r\ncd\r\nef", {5}),
                  {{0, "ab"}, {4, "c"}});
}

// GoogleTest runs suites whose names end in DeathTest before the others, so keep the suffix.
TEST(BlockLineReaderDeathTest, FailuresEndTheRun) {
  ExpectReaderFailuresEndTheRun<BlockLineReader>(162);
}

}  // namespace
