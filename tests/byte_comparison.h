// The test kit's comparison of whole outputs and files: on a difference it
// says briefly where the bytes part (the lengths, the first differing offset,
// the record there when the bytes are a history, and a short window of each
// side), never the whole of either.
#pragma once

#include <string_view>

#include "gtest/gtest.h"

// A predicate formatter for EXPECT_PRED_FORMAT2: success when `actual` and
// `expected` hold the same bytes. Where both begin with a history's
// signature (0xF1 0x00), the failure also names the record that holds the
// first difference and the byte within it, or says that the difference lies
// after the whole records.
::testing::AssertionResult BytesAgree(const char* actualText, const char* expectedText,
                                      std::string_view actual, std::string_view expected);

#define EXPECT_SAME_BYTES(actual, expected) EXPECT_PRED_FORMAT2(BytesAgree, actual, expected)
#define ASSERT_SAME_BYTES(actual, expected) ASSERT_PRED_FORMAT2(BytesAgree, actual, expected)
