// Tests of the comparison of whole outputs and files: what a failure says.
#include "tests/byte_comparison.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// A history: the signature and `records` records of 100 bytes 'r'.
std::string History(int records) {
  // The explicit length 2 keeps the zero byte; built from the literal alone, the string would stop
  // before it and lose half the signature.
  return std::string("\xF1\x00", 2) + std::string(100 * static_cast<size_t>(records), 'r');
}

TEST(ByteComparison, SaysWhereTheBytesPartBriefly) {
  std::string patched = History(1000);
  // Offset 2 + 43700 + 28 = 43730. BytesAgree takes off the signature and divides by 100, giving
  // record 437, byte 28; its window starts 16 bytes earlier, at 43714.
  patched[2 + 100 * 437 + 28] = '\x05';
  const std::string longOutput(100000, 'o');
  const struct {
    const char* id;
    // `message` is the whole expected text, with "a" and "e" as the operand names. In "trailing",
    // (409 - 2) / 100 gives 4 whole records, and the difference at 409 lies past them, so no
    // record is named.
    std::string actual, expected, message;
  } cases[] = {
      {"output", "\r\nError 5: File\r\n", "\r\nError 2: File\r\n",
       "a and e differ\n"
       "  lengths: 17 and 17 bytes\n"
       "  first difference at byte 8\n"
       "  from byte 0:\n"
       "    actual:   \"\\r\\nError 5: File\\r\\n\"\n"
       "    expected: \"\\r\\nError 2: File\\r\\n\""},
      {"shorter", "work", "work complete",
       "a and e differ\n"
       "  lengths: 4 and 13 bytes\n"
       "  first difference at byte 4 (a ends there)\n"
       "  from byte 0:\n"
       "    actual:   \"work\"\n"
       "    expected: \"work complete\""},
      {"history", patched, History(1000),
       "a and e differ\n"
       "  lengths: 100002 and 100002 bytes\n"
       "  first difference at byte 43730, in record 437 at its byte 28\n"
       "  from byte 43714:\n"
       "    actual:   \"rrrrrrrrrrrrrrrr\\x05rrrrrrrrrrrrrrrrrrrrrrr\"...\n"
       "    expected: \"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr\"..."},
      {"trailing", History(4) + "tail!!!{", History(4) + "tail!!!",
       "a and e differ\n"
       "  lengths: 410 and 409 bytes\n"
       "  first difference at byte 409 (e ends there), after the 4 whole records of the shorter\n"
       "  from byte 393:\n"
       "    actual:   \"rrrrrrrrrtail!!!{\"\n"
       "    expected: \"rrrrrrrrrtail!!!\""},
      {"long", longOutput + "\xFF", longOutput,
       "a and e differ\n"
       "  lengths: 100001 and 100000 bytes\n"
       "  first difference at byte 100000 (e ends there)\n"
       "  from byte 99984:\n"
       "    actual:   \"oooooooooooooooo\\xFF\"\n"
       "    expected: \"oooooooooooooooo\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Called directly rather than through EXPECT_SAME_BYTES, so that a failed comparison is a
    // value to inspect and does not fail this test.
    const ::testing::AssertionResult result = BytesAgree("a", "e", c.actual, c.expected);
    EXPECT_FALSE(result);
    EXPECT_EQ(std::string(result.message()), c.message);
  }
  EXPECT_TRUE(BytesAgree("a", "e", patched, patched));
  // Two empty inputs count as equal and return before any window is worked out.
  EXPECT_TRUE(BytesAgree("a", "e", "", ""));
}

}  // namespace
