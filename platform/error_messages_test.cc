// Tests of the error-message table: the rows it has and the numbers it has
// none for.
#include "platform/error_messages.h"

#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace {

// The texts for 2 and 3 stop where the file name begins, so the trailing "- " and the open bracket
// belong to the expected rows.
TEST(ErrorMessages, FindsTheMessagesOfItsRows) {
  const std::vector<std::pair<ErrorNumber, std::string_view>> rows = {
      {1, "Invalid function number"},
      {2, "File not found - "},
      {3, "Path not found (unable to open file "},
      {8, "Bad language file"},
      {100, "Disk read error"},
      {158, "Sector Not Found"},
      {206, "Floating point underflow"},
      {216, "General Protection fault"},
  };
  for (const auto& [number, text] : rows) {
    SCOPED_TRACE(number);
    std::string_view message;
    // A missing row ends the test here, before a message that was never set is compared.
    ASSERT_TRUE(FindErrorMessage(number, message));
    EXPECT_EQ(message, text);
  }
}

TEST(ErrorMessages, HasNoRowForOtherNumbers) {
  // Besides gaps between rows, the list holds the ends of the signed 16-bit range and -32562,
  // which brel-2 reports for an overlong name: 206 with its top bit set, so it must not find the
  // row of 206.
  for (ErrorNumber number : {0,   7,   11,  13,  14,  19,  32, 99,     107,    149,
                             153, 155, 163, 199, 217, 255, -1, -32562, -32768, 32767}) {
    SCOPED_TRACE(number);
    std::string_view message;
    EXPECT_FALSE(FindErrorMessage(number, message));
  }
}

}  // namespace
