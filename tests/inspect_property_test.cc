// The property that brel-inspect's dry run predicts a real run exactly: on
// random logs and histories, for both programs, `match --as PROGRAM` with
// --today set to the run's date gives the counts the run prints and offsets
// equal to the patched history's bytes; `diff` of the history before and
// after the run lists exactly the records that changed; and where the run
// fails, the dry run fails with the same error number.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/inspect_harness.h"
#include "tests/program_harness.h"

namespace {

using Json = nlohmann::json;

// The number of random cases; each runs both programs.
constexpr int CaseCount = 200;

// The year of every run date (the year Seconds counts in).
constexpr int Year = 2026;

struct RandomCase {
  int todayMonth = 1;
  int todayDay = 1;
  std::string log;
  std::string history;
  // The history's name as the run is given it: "a.his", or a name with one
  // or two blanks that the programs cut into the history "my" and the
  // language file "h" (or, for brel-2, the default language file).
  std::string historyName = "a.his";
};

// Makes a log of lines with timestamps that mostly run forward from a few
// weeks before today, of every kind the scan tells apart, with line ends of
// one or several styles; and a history whose records lie near the log's
// times, mostly in time order.
class CaseMaker {
 public:
  explicit CaseMaker(uint32_t seed) : random_(seed) {}

  RandomCase Make() {
    RandomCase c;
    c.todayMonth = Pick(1, 12);
    c.todayDay = Pick(1, 28);
    // The log starts up to 60 days before today; its lines' year is inferred
    // as the programs infer it (a month after today's is last year's).
    int32_t time = Seconds(c.todayMonth, c.todayDay, 12, 0) - Pick(0, 60) * 86400;
    const int styles = Pick(0, 99);
    const int lineCount = Chance(5) ? 0 : Pick(1, 60);
    // Now and then the log begins inside a session: a closing line first.
    if (Chance(15)) c.log += Stamp(time) + "Session end, duration 5" + LineEnd(styles);
    for (int i = 0; i < lineCount; ++i) {
      time += Chance(5) ? -Pick(0, 7200) : Pick(0, 7200);
      const std::string text = Stamp(time) + Content();
      if (Chance(20)) openTimes_.push_back(time);
      c.log += text;
      if (i + 1 < lineCount || !Chance(20)) c.log += LineEnd(styles);
      if (Chance(2)) c.log += "\x1A";
    }
    c.history = History();
    if (Chance(15)) c.historyName = Chance(50) ? "my h" : "my  h";
    return c;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(0, 99) < percent; }

  // "DD-MM HH:MM:SS " for `time`, now and then a field that does not convert.
  std::string Stamp(int32_t time) {
    time_t t = time;
    std::tm parts;
    gmtime_r(&t, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d ", parts.tm_mday, parts.tm_mon + 1,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::string stamp = text;
    if (Chance(3)) stamp[Pick(0, 13)] = 'x';
    if (Chance(3)) stamp = stamp.substr(0, Pick(0, 14));
    return stamp;
  }

  std::string Content() {
    const int kind = Pick(0, 99);
    if (kind < 25) return Chance(50) ? "working" : "File sent";
    if (kind < 40) return "Session opened by Ada";
    if (kind < 50) return "Line up " + std::to_string(Pick(1, 4));
    if (kind < 72) return "Session end, duration " + std::to_string(Pick(1, 90));
    if (kind < 76) return "Session opened by Bo, Session end, duration 0";
    if (kind < 80) return Chance(50) ? "duration then Session end" : "Session end alone";
    if (kind < 84) {
      // Long lines: the fragments inside the first 255 bytes, or past them.
      std::string filler(Pick(200, 300), '.');
      return Chance(50) ? "Session end " + filler + " duration" : filler + "Session end duration";
    }
    if (kind < 88) return "";
    if (kind < 92) return std::string("Session end") + '\0' + " duration\xE9";
    return "x";
  }

  // One log in three mixes every line end; the rest keep one.
  std::string LineEnd(int styles) {
    static const char* const Ends[] = {"\r\n", "\n", "\r", "\n\r"};
    if (styles < 55) return Ends[0];
    if (styles < 70) return Ends[1];
    if (styles < 75) return Ends[2];
    return Ends[Pick(0, 3)];
  }

  std::string History() {
    const int size = Chance(10) ? Pick(250, 650) : Chance(20) ? Pick(0, 5) : Pick(0, 30);
    std::vector<HistoryRecordFields> records;
    for (int k = 0; k < size; ++k) {
      int32_t start =
          openTimes_.empty() || Chance(25)
              ? Seconds(Pick(1, 12), Pick(1, 28), Pick(0, 23), 0)
              : openTimes_[Pick(0, static_cast<int>(openTimes_.size()) - 1)] + Pick(-3600, 3600);
      int32_t duration = Chance(5) ? -Pick(0, 3600) : Chance(2) ? INT32_MAX : Pick(0, 7200);
      uint32_t open = Chance(50) ? 0 : static_cast<uint32_t>(Pick(0, 4000));
      uint32_t close = Chance(50) ? open : static_cast<uint32_t>(Pick(0, 4000));
      records.push_back({start, duration, open, close});
    }
    if (!Chance(20)) {
      std::sort(records.begin(), records.end(),
                [](const auto& a, const auto& b) { return a.start < b.start; });
      // Partly out of time order: two records swapped, or one moved back.
      if (records.size() > 2 && Chance(20)) {
        const size_t k = static_cast<size_t>(Pick(1, static_cast<int>(records.size()) - 1));
        std::swap(records[k - 1], records[k]);
      }
    }
    std::string trailing;
    if (Chance(30)) {
      for (int i = Pick(1, 99); i > 0; --i) trailing += static_cast<char>(Pick(0, 255));
    }
    std::string bytes = HistoryBytes(records, trailing);
    for (size_t i = 2; i < bytes.size(); ++i) {
      // Random bytes in the fields no program reads.
      size_t field = (i - 2) % 100;
      if (field < 8 || field >= 36) bytes[i] = static_cast<char>(Pick(0, 255));
    }
    if (Chance(3)) bytes[1] = '\x01';  // not a history file
    return bytes;
  }

  std::mt19937 random_;
  std::vector<int32_t> openTimes_;
};

// Checks one program on one case in `dir` (holding ORVANE.LNG, a.log, the
// history under `historyName` and, when that name holds a blank, the files
// "my" and "h" it is cut into): the dry run against the run, then diff
// against the bytes of the file the run patched.
void ExpectPrediction(const Program& program, const char* as, const std::string& dir,
                      const std::string& date, const std::string& historyName,
                      const std::string& before) {
  const ProgramRun dry = RunInspect(
      dir, {"match", "a.log", historyName, "--as", as, "--today", date, "--format", "json"});
  // The history a run patches: the one the dry run names where it cuts the
  // name, which it must.
  const std::string patched = historyName == "a.his" ? historyName : "my";
  const std::string other = historyName == "a.his" ? "my" : historyName;
  const std::map<std::string, std::string> others = {{"a.log", ReadBytes(dir + "/a.log")},
                                                     {other, ReadBytes(dir + "/" + other)}};
  const ProgramRun run = RunProgram(program, {"a.log", historyName},
                                    {.directory = dir, .fakeDate = date + " 12:00:00"});
  const std::string after = ReadBytes(dir + "/" + patched);
  ExpectFilesUnchanged(dir, others);
  if (dry.status == 0 && patched != historyName) {
    const Json warnings = Json::parse(dry.out)["warnings"];
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0]["kind"], "names_cut");
    EXPECT_EQ(warnings[0]["history"], patched);
  }
  if (run.status != 0) {
    // Only the tool's own errors arise here (9, 10); the run fails before it
    // writes, and the dry run fails with the same number.
    EXPECT_EQ(dry.status, 2) << dry.out;
    EXPECT_NE(dry.err.find("(error " + std::to_string(run.status) + ")"), std::string::npos)
        << dry.err << " / " << run.out;
    EXPECT_SAME_BYTES(after, before);
    return;
  }
  ASSERT_EQ(dry.status, 0) << dry.err;
  const Json prediction = Json::parse(dry.out);
  EXPECT_EQ(prediction["counts"]["log"], PrintedCount(run.out, " records in log"));
  EXPECT_EQ(prediction["counts"]["history"], PrintedCount(run.out, " records in history"));
  EXPECT_EQ(prediction["counts"]["matched"], PrintedCount(run.out, " records matched"));
  EXPECT_SAME_BYTES(PredictedHistory(before, prediction["records"]), after);

  std::vector<size_t> changing;
  for (const Json& record : prediction["records"]) {
    if (record["changes"]) changing.push_back(record["index"]);
  }
  WriteBytes(dir + "/before.his", before);
  const ProgramRun diff = RunInspect(dir, {"diff", "before.his", patched, "--format", "json"});
  EXPECT_EQ(diff.status, changing.empty() ? 0 : 1) << diff.err;
  const Json difference = Json::parse(diff.out);
  std::vector<size_t> listed;
  for (const Json& record : difference["records"]) {
    listed.push_back(record["index"]);
    EXPECT_EQ(record["other_bytes_changed"], false);
  }
  EXPECT_EQ(listed, changing);
  EXPECT_EQ(difference["length_changed"], false);
  EXPECT_EQ(difference["signature_changed"], false);
  EXPECT_EQ(difference["trailing_bytes_changed"], false);
}

TEST(InspectProperty, MatchPredictsTheRun) {
  for (int id = 0; id < CaseCount; ++id) {
    const RandomCase c = CaseMaker(static_cast<uint32_t>(id)).Make();
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", Year, c.todayMonth, c.todayDay);
    for (const auto& [program, as] :
         {std::pair{&Brellin(), "brellin"}, std::pair{&Brel2(), "brel-2"}}) {
      SCOPED_TRACE("case " + std::to_string(id) + " as " + as + " on " + date);
      const std::string dir = MakeScratchDirectory();
      WriteBytes(dir + "/ORVANE.LNG", TestLanguage());
      WriteBytes(dir + "/a.log", c.log);
      WriteBytes(dir + "/" + c.historyName, c.history);
      // A name with a blank names two other files for a run: a history and
      // a language file; and "my" is left alone where the name is whole.
      WriteBytes(dir + "/my", c.history);
      WriteBytes(dir + "/h", TestLanguage());
      const std::string patched = c.historyName == "a.his" ? "a.his" : "my";
      ExpectPrediction(*program, as, dir, date, c.historyName, c.history);
      // A second run changes nothing, and the dry run says so.
      if (id % 4 == 0) {
        ExpectPrediction(*program, as, dir, date, c.historyName, ReadBytes(dir + "/" + patched));
      }
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
