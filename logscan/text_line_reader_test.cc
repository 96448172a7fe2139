// Tests of the text line reader: the lines and offsets it delivers for a log's
// bytes, read from a file through the platform layer, also when fills come
// back short.
#include "logscan/text_line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/end_path.h"
#include "platform/posix_host_calls.h"
#include "tests/line_source_testing.h"

namespace {

// `count` lines "line" ended by LF alone.
std::string LfLines(size_t count) {
  std::string log;
  for (size_t i = 0; i < count; ++i) log += "line\n";
  return log;
}

struct LogCase {
  const char* id;
  std::string log;
  std::vector<DeliveredLine> lines;
};

TEST(TextLineReader, SplitsLinesAsTheTextRuleSays) {
  const size_t B = LogBufferSize;
  const std::vector<LogCase> cases = {
      {"empty", "", {}},
      {"sub-first", Sub + "abc\r\n", {}},
      {"lf-only", "ab\ncd\nef\n", {{0, "ab\ncd\nef\n"}}},
      {"lf-only-long", LfLines(100), {{0, LfLines(100).substr(0, 255)}}},
      {"sub-last-after-crlf", "abc\r\n" + Sub, {{0, "abc"}}},
      {"sub-inside-line", "ab" + Sub + "cd\r\nef", {{0, "ab"}}},
      {"sub-in-skipped-part", Bytes(300, 'x') + Sub + "\r\nz", {{0, Bytes(255, 'x')}}},
      {"sub-after-cr", "ab\r" + Sub + "\ncd", {{0, "ab"}}},
      {"lf-then-sub", "ab\n" + Sub, {{0, "ab\n"}}},
      {"lf-cr", "ab\n\rcd", {{0, "ab\n"}, {4, "cd"}}},
      {"cr-cr-lf", "ab\r\r\ncd", {{0, "ab"}, {3, ""}, {5, "cd"}}},
      {"cr-alone", "ab\rcd\r", {{0, "ab"}, {3, "cd"}}},
      {"empty-lines", "\r\n\r\r", {{0, ""}, {2, ""}, {3, ""}}},
      {"no-line-end", "abc", {{0, "abc"}}},
      {"crlf-at-end", "abc\r\n", {{0, "abc"}}},
      {"offset-after-crlf", "abc\r\ndef", {{0, "abc"}, {5, "def"}}},
      {"line-of-300", Bytes(300, 'x') + "\r\nz", {{0, Bytes(255, 'x')}, {302, "z"}}},
      {"line-of-255", Bytes(255, 'x') + "\r\nz", {{0, Bytes(255, 'x')}, {257, "z"}}},
      {"lf-skipped-past-255", Bytes(256, 'x') + "\nz\r\ny", {{0, Bytes(255, 'x')}, {260, "y"}}},
      {"nul-is-text", "a" + Nul + "b\r\nc", {{0, "a" + Nul + "b"}, {5, "c"}}},
      // Around the fill boundary at LogBufferSize.
      {"cr-last-lf-first", Pad(B - 2) + "a\r\nb", {{0, Padding}, {B - 2, "a"}, {B + 1, "b"}}},
      {"cr-last-text-first", Pad(B - 2) + "a\rb", {{0, Padding}, {B - 2, "a"}, {B, "b"}}},
      {"cr-last-byte-of-log", Pad(B - 2) + "a\r", {{0, Padding}, {B - 2, "a"}}},
      {"lf-last-cr-first", Pad(B - 2) + "a\n\rb", {{0, Padding}, {B - 2, "a\n"}, {B + 1, "b"}}},
      {"sub-first-of-fill", Pad(B) + Sub + "ab\r\n", {{0, Padding}}},
      {"one-fill", Pad(B), {{0, Padding}}},
      {"two-fills", Pad(B) + Pad(B), {{0, Padding}, {B, Padding}}},
      {"one-fill-no-line-end", Bytes(B, 'x'), {{0, Bytes(255, 'x')}}},
      {"fill-and-one-byte", Pad(B) + "z", {{0, Padding}, {B, "z"}}},
      {"end-at-65519",
       Pad(B - 10) + "abcdefghi\rz",
       {{0, Padding}, {B - 10, "abcdefghi"}, {B, "z"}}},
      {"end-at-65520",
       Pad(B - 10) + "abcdefghij\rz",
       {{0, Padding}, {B - 10, "abcdefghij"}, {B + 1, "z"}}},
      {"end-at-65521",
       Pad(B - 10) + "abcdefghijk\rz",
       {{0, Padding}, {B - 10, "abcdefghijk"}, {B + 2, "z"}}},
      {"short-line-across",
       Pad(B - 10) + "abcdefghijklmnopqrst\r\nz",
       {{0, Padding}, {B - 10, "abcdefghijklmnopqrst"}, {B + 12, "z"}}},
      {"long-line-across",
       Pad(65000) + Bytes(1000, 'x') + "\r\nz",
       {{0, Padding}, {65000, Bytes(255, 'x')}, {66002, "z"}}},
      {"cut-in-second-fill",
       Pad(B - 120) + Bytes(300, 'y') + "\r\nz",
       {{0, Padding}, {B - 120, Bytes(255, 'y')}, {B + 182, "z"}}},
      {"line-over-four-fills", Bytes(200000, 'x') + "\r\nz", {{0, Bytes(255, 'x')}, {200002, "z"}}},
      {"lf-only-over-fills", LfLines(30000), {{0, LfLines(51).substr(0, 255)}}},
  };
  for (const LogCase& row : cases) {
    SCOPED_TRACE(row.id);
    ExpectSameLines(ReadLinesOf<TextLineReader>(row.log), row.lines);
  }
}

// A fill shorter than the buffer is not the last: the reader reads again when
// its bytes are used up, and the offsets still follow the file position.
TEST(TextLineReader, ReadsOnAfterAShortFill) {
  struct ShortFillCase {
    const char* id;
    std::string log;
    std::vector<size_t> fillSizes;
    std::vector<DeliveredLine> lines;
  };
  const std::vector<ShortFillCase> cases = {
      {"text-across", "abcdef\r\ngh", {3}, {{0, "abcdef"}, {8, "gh"}}},
      {"crlf-across", "abc\r\ndef", {4}, {{0, "abc"}, {5, "def"}}},
      {"cr-then-text-across", "abc\rdef", {4}, {{0, "abc"}, {4, "def"}}},
      {"cut-and-skip-across",
       Bytes(300, 'x') + "\r\nz",
       {100, 100, 100},
       {{0, Bytes(255, 'x')}, {302, "z"}}},
      // A fill of nothing ends the text, but the line end is still looked
      // for: what came after the empty fill, up to its CR, is skipped.
      {"empty-fill-inside-line", "abcdef\r\ngh", {3, 0}, {{0, "abc"}, {8, "gh"}}},
      {"many-short-fills",
       "ab\r\ncd\r\nef",
       {1, 1, 1, 1, 1, 1, 1},
       {{0, "ab"}, {4, "cd"}, {8, "ef"}}},
  };
  for (const ShortFillCase& row : cases) {
    SCOPED_TRACE(row.id);
    ExpectSameLines(ReadLinesWithShortFills<TextLineReader>(row.log, row.fillSizes), row.lines);
  }
}

TEST(TextLineReaderDeathTest, FailuresEndTheRun) {
  ExpectReaderFailuresEndTheRun<TextLineReader>(31);
}

}  // namespace
