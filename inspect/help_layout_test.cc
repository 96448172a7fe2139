// Tests of the --help layout: which lines are broken, where, and how a
// table row goes on under its description column.
#include "inspect/help_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/byte_comparison.h"

namespace {

// A table row of NAME and DESCRIPTION as CLI11 writes it.
std::string Row(const std::string& name, const std::string& description) {
  std::string row = "  " + name;
  row.resize(HelpNameColumns, ' ');
  return row + description;
}

const std::string Under(HelpNameColumns, ' ');

TEST(HelpLayout, WrapHelpText) {
  const std::string words10 = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj";  // 49 columns
  const std::string word90(90, 'w');
  std::string utf8Line;
  for (int i = 0; i < 80; ++i) utf8Line += "\xC3\xA9";  // 80 characters, 160 bytes
  struct Case {
    const char* id;
    std::string text;
    std::string wrapped;
  };
  const Case cases[] = {
      {"short lines stay", "Usage: x\n\n" + Row("--a", "b") + "\n",
       "Usage: x\n\n" + Row("--a", "b") + "\n"},
      {"80 columns stay", std::string(80, 'x') + "\n", std::string(80, 'x') + "\n"},
      {"plain line at column 0", words10 + " " + words10 + "\n",
       words10 + " aaaa bbbb cccc dddd eeee ffff\ngggg hhhh iiii jjjj\n"},
      {"row under its description", Row("--format", words10 + " " + words10),
       Row("--format", words10) + "\n" + Under + words10},
      {"a long word kept whole", "x " + word90 + " y", "x\n" + word90 + "\ny"},
      {"a long word in a row", Row("--x", word90 + " tail"),
       Row("--x", word90) + "\n" + Under + "tail"},
      {"characters, not bytes", utf8Line + "\n", utf8Line + "\n"},
      {"no text", "", ""},
  };
  for (const Case& c : cases) EXPECT_SAME_BYTES(WrapHelpText(c.text), c.wrapped) << c.id;
}

}  // namespace
