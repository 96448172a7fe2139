// Tests of brel-inspect's output pieces whose edge cases the whole-program
// tests reach only in part: times before 1970 and past 2038, and line bytes
// that a table or a JSON string must not take as they are.
#include "inspect/output.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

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
  EXPECT_EQ(EscapeLineText(std::string("\0\xE9", 2)), "\\x00\xE9");
}

TEST(InspectOutput, ByteCharactersKeepEveryByte) {
  EXPECT_EQ(ByteCharacters("abc"), "abc");
  // Each byte of 0x80 or more becomes one two-byte UTF-8 character.
  EXPECT_EQ(ByteCharacters("\x80\xE9\xFF"), "\xC2\x80\xC3\xA9\xC3\xBF");
  EXPECT_EQ(ByteCharacters(std::string("\0", 1)), std::string("\0", 1));
}

}  // namespace
