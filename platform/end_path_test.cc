// Tests of the end path: the hook runs once with how the run ended, the slot
// is empty while it runs, and an empty slot ends the process at once.
#include "platform/end_path.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace {

// A hook that tells on standard error how it was called, then ends the
// process with status 40.
void TellingHook(EndKind kind, ErrorNumber number) {
  std::string text = (kind == EndKind::Error ? "error " : "plain ") + std::to_string(number);
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) _exit(41);
  _exit(40);
}

// A hook that fails itself with 101.
void FailingHook(EndKind, ErrorNumber) {
  FailRun(ErrorDiskWrite);
}

TEST(EndPathDeathTest, RunsTheHookOnceWithTheKindAndTheNumber) {
  struct Row {
    const char* id;
    EndHook hook;  // null: nothing registered
    bool failed;
    ErrorNumber number;
    int status;
    const char* errorOutput;
  };
  const std::vector<Row> rows = {
      {"plain end", TellingHook, false, EndUsage, 40, "^plain 7$"},
      {"error end", TellingHook, true, -32660, 40, "^error -32660$"},
      {"the hook fails", FailingHook, true, ErrorBadLanguageFile, 101, "^Runtime error 101\r\n$"},
      {"no hook, error", nullptr, true, ErrorNoRecordsFound, 9, "^Runtime error 9\r\n$"},
      {"no hook, error of 256", nullptr, true, 256, 1, "^Runtime error 256\r\n$"},
      {"no hook, plain", nullptr, false, EndKeyboardBreak, 255, "^$"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EXIT(
        {
          if (row.hook != nullptr) RegisterEndHook(row.hook);
          if (row.failed) FailRun(row.number);
          EndRun(row.number);
        },
        testing::ExitedWithCode(row.status), row.errorOutput);
  }
}

TEST(EndPath, GivesTheExitStatusOfANumber) {
  const std::vector<std::pair<ErrorNumber, int>> rows = {
      {0, 0},   {2, 2},    {7, 7},        {255, 255},    {256, 1},
      {512, 1}, {-1, 255}, {-32562, 206}, {-32659, 109},
  };
  for (const auto& [number, status] : rows) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ExitStatusOf(number), status);
  }
}

TEST(EndPath, FormatsNumbersInDecimal) {
  const std::vector<std::pair<ErrorNumber, std::string_view>> rows = {
      {0, "0"}, {7, "7"}, {216, "216"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"},
  };
  for (const auto& [number, text] : rows) {
    SCOPED_TRACE(number);
    char digits[ErrorNumberTextSize];
    EXPECT_EQ(std::string_view(digits, FormatErrorNumber(number, digits)), text);
  }
}

}  // namespace
