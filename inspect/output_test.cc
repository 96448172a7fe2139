// Tests of brel-inspect's output pieces whose edge cases the whole-program
// tests reach only in part: times before 1970 and past 2038, and line bytes
// that a table or a JSON string must not take as they are.
#include "inspect/output.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/byte_comparison.h"

namespace {

TEST(InspectOutput, FormatLogTime) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00"},          {-1, "1969-12-31 23:59:59"},
      {-86400, "1969-12-31 00:00:00"},     {INT32_MIN, "1901-12-13 20:45:52"},
      {INT32_MAX, "2038-01-19 03:14:07"},  {951782400, "2000-02-29 00:00:00"},
      {951868800, "2000-03-01 00:00:00"},  {4107542399, "2100-02-28 23:59:59"},
      {4107542400, "2100-03-01 00:00:00"}, {1795162667, "2026-11-20 08:17:47"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogTime(c.seconds), c.text) << c.seconds;
}

TEST(InspectOutput, EscapeLineText) {
  EXPECT_EQ(EscapeLineText("plain text"), "plain text");
  EXPECT_EQ(EscapeLineText(std::string("a\\b\tc\rd\ne\x1A\x7F", 11)),
            "a\\\\b\\tc\\rd\\ne\\x1A\\x7F");
  // Bytes of 0x80 or more too, so that the text is valid UTF-8.
  EXPECT_EQ(EscapeLineText(std::string("\0\xE9\x80\xFF", 4)), "\\x00\\xE9\\x80\\xFF");
}

TEST(InspectOutput, ByteCharactersKeepEveryByte) {
  EXPECT_EQ(ByteCharacters("abc"), "abc");
  // Each byte of 0x80 or more becomes one two-byte UTF-8 character.
  EXPECT_EQ(ByteCharacters("\x80\xE9\xFF"), "\xC2\x80\xC3\xA9\xC3\xBF");
  EXPECT_EQ(ByteCharacters(std::string("\0", 1)), std::string("\0", 1));
}

TEST(InspectOutput, JsonTextKeepsValidUtf8) {
  EXPECT_EQ(JsonText("my h\xC3\xA9.dat"), "my h\xC3\xA9.dat");
  // Not UTF-8: an overlong form, a lone continuation byte, a surrogate.
  EXPECT_EQ(JsonText("\xC0\x80"), "\xC3\x80\xC2\x80");
  EXPECT_EQ(JsonText("a\x80"), "a\xC2\x80");
  EXPECT_EQ(JsonText("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");
  char out[64];
  const std::string_view in("q\"b\\\x01\n", 6);
  EXPECT_EQ(std::string_view(out, PutJsonString(out, in) - out), "\"q\\\"b\\\\\\u0001\\u000a\"");
}

TEST(InspectOutput, PutDecimal) {
  for (int64_t value : {int64_t{0}, int64_t{7}, int64_t{9}, int64_t{10}, int64_t{99}, int64_t{100},
                        int64_t{-1}, int64_t{1795162667}, int64_t{4294967295},
                        int64_t{999999999999}, int64_t{1000000000000}, INT64_MAX, INT64_MIN}) {
    char digits[24];
    EXPECT_EQ(std::string(digits, PutDecimal(digits, value)), std::to_string(value));
  }
}

// Captures standard output written by `write` through WriteOut.
template <typename Write>
std::string Written(Write write) {
  testing::internal::CaptureStdout();
  write();
  FinishOutput();
  return testing::internal::GetCapturedStdout();
}

TEST(InspectOutput, TablesAreWrittenRowByRow) {
  const std::vector<TableColumn> columns = {{"n", false}, {"text", true}};
  auto rows = [&](OutputFormat format, size_t count) {
    return Written([&] {
      TableWriter table;
      StartTable(table, format, columns);
      for (size_t r = 0; r < count; ++r) {
        AddNumberCell(table, r == count - 1 ? 123456 : static_cast<int64_t>(r));
        AddCell(table, r % 2 == 0 ? "ab" : "");
        EndRow(table, r == 0 ? "  under the first\n" : "");
      }
      FinishTable(table);
    });
  };
  // Text: the widths of the held rows.
  EXPECT_SAME_BYTES(rows(OutputFormat::Text, 3),
                    "     n  text\n"
                    "     0  ab\n"
                    "  under the first\n"
                    "     1\n"
                    "123456  ab\n");
  EXPECT_SAME_BYTES(rows(OutputFormat::Tsv, 2), "n\ttext\n0\tab\n123456\t\n");
  // Past the held rows a wider cell takes the room it needs in its own row.
  const std::string many = rows(OutputFormat::Text, TextWidthRows + 2);
  EXPECT_SAME_BYTES(many.substr(0, many.find('\n')), "  n  text");
  EXPECT_NE(many.find("\n1000  ab\n123456\n"), std::string::npos);
}

}  // namespace
