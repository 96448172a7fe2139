// Tests of the log timestamps: integer conversion, the date sum and the
// parse of a line's head with the current date fixed through the host seam.
#include "logscan/timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "tests/memory_host.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// Each row pins both halves of the result, since 0 is a valid value as well as the failure value:
// "0" and "" both give 0 and differ just in errorPosition.
TEST(Timestamp, ConvertInteger) {
  struct Case {
    const char* id;
    // A view rather than a C string, so that the NUL in nulAfterDigit counts as a byte of the
    // text; cut at the NUL, the text would be "5" and convert.
    std::string_view text;
    int32_t value;
    // One more than the index of the byte that stopped the conversion, so a text that ends too
    // early reports its length plus one: "5 " stops at index 1 and gives 2, while two blanks run
    // out at index 2 and give 3.
    uint16_t errorPosition;
  };
  // The overflow rows sit on either side of the limits. For 2147483648 the last digit is refused
  // because 214748364 exceeds (2147483647 - 8) / 10 = 214748363; with a minus sign the limit is
  // one higher, the quotient becomes 214748364 and the digit passes. In hexadecimal, a ninth digit
  // is refused once any of the top four bits is set, so leading zeros may be of any number.
  const Case cases[] = {
      {"twoDigits", "15", 15, 0},
      {"zero", "0", 0, 0},
      {"blankDigit", " 5", 5, 0},
      {"manyBlanks", "   42", 42, 0},
      {"digitBlank", "5 ", 0, 2},
      {"tabIsNoBlank", "\t5", 0, 1},
      {"empty", "", 0, 1},
      {"allBlanks", "  ", 0, 3},
      {"plus", "+7", 7, 0},
      {"minus", "-1", -1, 0},
      {"loneMinus", "-", 0, 2},
      {"lonePlus", " +", 0, 3},
      {"blankAfterSign", "- 5", 0, 2},
      {"twoSigns", "+-1", 0, 2},
      {"letter", "a", 0, 1},
      {"digitLetter", "1a", 0, 2},
      {"nulAfterDigit", "5\0"sv, 0, 2},
      {"hexUpper", "$A", 10, 0},
      {"hexLower", "$a", 10, 0},
      {"hexMixed", "$fF", 255, 0},
      {"hexNegative", "-$A", -10, 0},
      {"hexPlus", "+$10", 16, 0},
      {"loneDollar", "$", 0, 2},
      {"dollarBlank", "$ A", 0, 2},
      {"hexBadDigit", "$1G", 0, 3},
      {"hexSign", "$-1", 0, 2},
      {"hexAllBits", "$FFFFFFFF", -1, 0},
      {"hexTopBit", "$80000000", INT32_MIN, 0},
      {"hexLeadingZeros", "$000000000000FF", 255, 0},
      {"hexNinthDigit", "$100000000", 0, 10},
      {"hexBitPushedOut", "$123456789", 0, 10},
      {"hexNegatedAllBits", "-$FFFFFFFF", 1, 0},
      {"decimalMax", "2147483647", INT32_MAX, 0},
      {"decimalMaxPlusOne", "2147483648", 0, 10},
      {"decimalMin", "-2147483648", INT32_MIN, 0},
      {"decimalMinMinusOne", "-2147483649", 0, 11},
      {"decimalFarOut", "99999999999", 0, 10},
      {"decimalLeadingZeros", "00000000002147483647", INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ConvertedInteger result = ConvertInteger(c.text);
    EXPECT_EQ(result.value, c.value);
    EXPECT_EQ(result.errorPosition, c.errorPosition);
  }
}

// Checks the sum on its own, with no clock involved. From 2039 on the expected values are negative
// because the sum wraps: 2177452800 - 4294967296 = -2117514496.
TEST(Timestamp, DateToEpoch) {
  struct Case {
    const char* id;
    // Just month and year are range-checked, as they index tables; the others are added as they
    // come. Day 0 of March 1997 gives 59 - 1 = 58 days after the 1st of January, which is the 28th
    // of February.
    int32_t day, month, year, hour, minute, second;
    EpochSeconds expected;
  };
  // The rows outside the tables use hour 12, so their 0 can't be mistaken for the true 0 of
  // midnight on 1970-01-01.
  const Case cases[] = {
      // The 1st of January of telling years gives the year's start.
      {"y1970", 1, 1, 1970, 0, 0, 0, 0},
      {"y1971", 1, 1, 1971, 0, 0, 0, 31536000},
      {"y1972", 1, 1, 1972, 0, 0, 0, 63072000},
      {"y1973", 1, 1, 1973, 0, 0, 0, 94694400},
      {"y1996", 1, 1, 1996, 0, 0, 0, 820454400},
      {"y1997", 1, 1, 1997, 0, 0, 0, 852076800},
      {"y2000", 1, 1, 2000, 0, 0, 0, 946684800},
      {"y2038", 1, 1, 2038, 0, 0, 0, 2145916800},
      {"y2039", 1, 1, 2039, 0, 0, 0, -2117514496},
      {"y2099", 1, 1, 2099, 0, 0, 0, -224058496},
      // Months of a common and a leap year.
      {"dec1997", 1, 12, 1997, 0, 0, 0, 852076800 + 334 * 86400},
      {"dec1996", 1, 12, 1996, 0, 0, 0, 820454400 + 335 * 86400},
      {"mar2000", 1, 3, 2000, 0, 0, 0, 946684800 + 60 * 86400},
      {"lastSecond2099", 31, 12, 2099, 23, 59, 59, -224058496 + 365 * 86400 - 1},
      // Fields outside their ranges enter the sum linearly.
      {"dayZero", 0, 3, 1997, 0, 0, 0, 857088000},
      {"negativeFields", -1, 1, 1970, -1, -1, -1, -2 * 86400 - 3600 - 60 - 1},
      // Outside the tables the result is 0.
      {"month0", 1, 0, 1997, 12, 0, 0, 0},
      {"month13", 1, 13, 1997, 12, 0, 0, 0},
      {"monthNegative", 1, -9, 1997, 12, 0, 0, 0},
      {"year1969", 1, 1, 1969, 12, 0, 0, 0},
      {"year2100", 1, 1, 2100, 12, 0, 0, 0},
      {"yearMinus1", 1, 1, -1, 12, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DateToEpoch(c.day, c.month, c.year, c.hour, c.minute, c.second), c.expected);
  }
}

// Covers the whole path from line to seconds. For 15/03 12:34:56 read in May 1997, the sum is
// 852076800 + (14 + 59) * 86400 + 45296 = 858429296; read in February, the year becomes 1996, a
// leap year, and the result is 826893296.
TEST(TimestampParse, ParseLogTime) {
  struct Case {
    const char* id;
    // The anySeparators literal is split after each escape because a following digit would
    // otherwise be taken into it: "\0" before "03" would become the single byte "\003".
    std::string_view line;
    int year, month;  // the current date
    EpochSeconds expected;
    // Tells the two kinds of 0 apart: month 13 converts as a number, so the date is read before
    // DateToEpoch refuses it, whereas a field that fails to convert returns before the date is
    // asked for.
    bool readsDate;
  };
  // In separatorCarries, 0xCA xor '0' is 0xFA, and adding 6 carries into the 9 behind it, which
  // then looks like no digit. The line must still give hour 92 through the field-by-field
  // conversion.
  const Case cases[] = {
      {"earlierMonth", "15/03 12:34:56 job started", 1997, 5, 858429296, true},
      {"sameMonth", "15/03 12:34:56", 1997, 3, 858429296, true},
      {"laterMonthLastYear", "15/03 12:34:56", 1997, 2, 826893296, true},
      {"newYearsEve", "31-12-23-59-59", 1997, 1, 852076799, true},
      {"leapDay", "29.02.00.00.00", 1996, 3, 825552000, true},
      {"dayZero", "00/03 00:00:00", 1997, 5, 857088000, true},
      {"minute99", "15/03 12:99:56", 1997, 5, 858433196, true},
      {"anySeparators",
       "15\0"
       "03\xff"
       "12a34\x01"
       "56"sv,
       1997, 5, 858429296, true},
      // A separator byte whose sum carries into the next byte, before a 9.
      {"separatorCarries",
       "15/03\xCA"
       "92:34:56",
       1997, 5, 858429296 + 80 * 3600, true},
      {"lastSigned", "19/01 03:14:07", 2038, 1, 2147483647, true},
      {"firstWrapped", "19/01 03:14:08", 2038, 1, -2147483648, true},
      {"y2039", "01/01 00:00:00", 2039, 1, -2117514496, true},
      {"dayBlankDigit", " 5/03 12:34:56", 1997, 5, 858429296 - 10 * 86400, true},
      {"dayDigitBlank", "5 /03 12:34:56", 1997, 5, 0, false},
      {"dayHexUpper", "$A/03 12:34:56", 1997, 5, 858429296 - 5 * 86400, true},
      {"dayHexLower", "$a/03 12:34:56", 1997, 5, 858429296 - 5 * 86400, true},
      {"dayMinusOne", "-1/03 12:34:56", 1997, 5, 858429296 - 16 * 86400, true},
      {"dayLetter", "x5/03 12:34:56", 1997, 5, 0, false},
      {"monthBlanks", "15/   12:34:56", 1997, 5, 0, false},
      {"secondLoneSign", "15/03 12:34:-", 1997, 5, 0, false},
      {"line13Bytes", "15/03 12:34:5", 1997, 5, 858429296 - 51, true},
      {"line12Bytes", "15/03 12:34:", 1997, 5, 0, false},
      {"emptyLine", "", 1997, 5, 0, false},
      {"afterColumn14Unseen", "15/03 12:34:56xyz", 1997, 5, 858429296, true},
      // A month or a year outside the tables gives 0.
      {"month13", "15/13 12:34:56", 1997, 12, 0, true},
      {"monthZero", "15/00 12:34:56", 1997, 5, 0, true},
      {"lastYear1969", "15/03 12:34:56", 1970, 2, 0, true},
      {"year2100", "15/03 12:34:56", 2100, 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MemoryHostGuard host;
    // Must come before the parse, which takes no date argument and asks the platform for it.
    SetHostClock(c.year, c.month);
    ShortString line;
    AssignShortString(line, c.line);
    EXPECT_EQ(ParseLogTime(line), c.expected);
    // Every parse that converts all five fields reads the clock anew; one that
    // fails on a field does not read it at all.
    EXPECT_EQ(!NotedHostCalls(HostCall::Time).empty(), c.readsDate);
  }
}

}  // namespace
