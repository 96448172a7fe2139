// Tests of the language string table and the language phase over language
// files written to a scratch directory.
#include "language/language_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "language/language_phase.h"
#include "platform/end_path.h"
#include "tests/scratch_directory.h"

using namespace std::string_literals;

namespace {

// A scratch directory of its own for each test.
class LanguageFiles : public testing::Test {
 protected:
  // Writes `bytes` to a file named `name` in the directory; returns its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = directory_ + "/" + name;
    WriteBytes(path, bytes);
    return path;
  }

  const std::string directory_ = MakeScratchDirectory();
};

using LanguageTable = LanguageFiles;
using LanguagePhase = LanguageFiles;
using LanguagePhaseDeathTest = LanguageFiles;

std::string View(const ShortString& s) {
  return std::string(ShortStringView(s));
}

TEST_F(LanguageTable, LoadAndLookUp) {
  struct Lookup {
    uint32_t number;
    std::string string;  // GetLanguageString
    std::string prefix;  // GetLanguagePrefix
  };
  struct Case {
    const char* id;
    std::string bytes;
    uint32_t count;
    std::vector<Lookup> lookups;
  };
  const std::string longString = std::string(259, 'a') + "%" + std::string(40, 'b');
  const std::string firstFar = std::string(66000, 'x');
  const std::string wideFile = firstFar + "\0far\0"s + std::string(70000 - 66005, 'y');
  const Case cases[] = {
      // The NUL at position 5 lies in the last two bytes and ends nothing.
      {"sixBytes", "A\0B\0C\0"s, 2, {{0, "", ""}, {1, "A", "A"}, {2, "B", "B"}, {3, "", ""}}},
      {"eightBytes", "A\0B\0C\0xy"s, 3, {{3, "C", "C"}, {4, "", ""}}},
      {"threeNuls", "\0\0\0"s, 1, {{1, "", ""}, {2, "", ""}}},
      {"empty", "", 0, {{1, "", ""}}},
      {"twoBytes", "\0\0"s, 0, {{1, "", ""}}},
      {"noNul", "abcdef", 0, {{1, "", ""}}},
      {"nulsOnlyInLastTwo", "abc\0\0"s, 0, {{1, "", ""}}},
      {"startsWithNul", "\0AB\0xx"s, 2, {{1, "", ""}, {2, "AB", "AB"}}},
      // Past the old 32769-byte bound, with a string starting past 65535.
      {"wideFile",
       wideFile,
       2,
       {{1, firstFar.substr(0, 255), firstFar.substr(0, 255)}, {2, "far", "far"}, {3, "", ""}}},
      {"nuls32770", std::string(32770, '\0'), 32768, {{32768, "", ""}, {32769, "", ""}}},
      // The "%" at byte 260 lies beyond the 255 bytes handed out.
      {"string300",
       longString + "\0xx"s,
       1,
       {{1, longString.substr(0, 255), longString.substr(0, 255)}}},
      {"prefixes",
       "abcdef%gh%\0%abc\0plain\0xx"s,
       3,
       {{1, "abcdef%gh%", "abcdef"}, {2, "%abc", ""}, {3, "plain", "plain"}, {4, "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(LoadLanguageTable(WriteFile(c.id, c.bytes)), c.count);
    for (const Lookup& lookup : c.lookups) {
      SCOPED_TRACE(lookup.number);
      EXPECT_EQ(View(GetLanguageString(lookup.number)), lookup.string);
      EXPECT_EQ(View(GetLanguagePrefix(lookup.number)), lookup.prefix);
    }
  }
}

TEST_F(LanguageTable, FileOf4GiBOrMoreGivesNoStrings) {
  // Sparse files, taking no room on disk. Their size cut to 32 bits would be
  // 0 and 8, a file that alone would give 3 strings.
  const std::string exact = WriteFile("exact", "");
  std::filesystem::resize_file(exact, uint64_t{1} << 32);
  const std::string above = WriteFile("above", "A\0B\0C\0xy"s);
  std::filesystem::resize_file(above, (uint64_t{1} << 32) + 8);
  for (const std::string& path : {exact, above}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(LoadLanguageTable(WriteFile("small", "A\0B\0xy"s)), 2u);
    EXPECT_EQ(LoadLanguageTable(path), 0u);
    EXPECT_EQ(View(GetLanguageString(1)), "");
  }
}

// A language file of `count` strings "s1", "s2", ... with the four the phase
// fetches replaced by telling texts.
std::string LanguageFileOf(uint32_t count) {
  std::string bytes;
  for (uint32_t k = 1; k <= count; ++k) {
    switch (k) {
      case 2:
        bytes += "Job %s started";
        break;
      case 17:
        bytes += "%d jobs queued";
        break;
      case 467:
        bytes += "finished after %s";
        break;
      case 468:
        bytes += "aborted";
        break;
      default:
        bytes += 's';
        bytes += std::to_string(k);
    }
    bytes += '\0';
  }
  return bytes + "\0\0"s;
}

TEST_F(LanguagePhase, FetchesTheFourTexts) {
  const std::string path = WriteFile("good.lng", LanguageFileOf(468));
  const LanguageTexts texts = RunLanguagePhase(path);
  EXPECT_EQ(View(texts.openMarkerA), "Job ");
  EXPECT_EQ(View(texts.openMarkerB), "");
  EXPECT_EQ(View(texts.closeFragmentA), "finished after %s");
  EXPECT_EQ(View(texts.closeFragmentB), "aborted");
  EXPECT_EQ(CurrentFileName, path);
}

TEST_F(LanguagePhaseDeathTest, EndsTheRun) {
  // 467 strings are one too few.
  const std::string shortFile = WriteFile("short.lng", LanguageFileOf(467));
  EXPECT_EXIT(RunLanguagePhase(shortFile), testing::ExitedWithCode(8), "");
  EXPECT_EXIT(RunLanguagePhase(directory_ + "/missing.lng"), testing::ExitedWithCode(2), "");
}

}  // namespace
