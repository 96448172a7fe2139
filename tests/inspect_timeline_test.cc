// Whole-program tests of brel-inspect timeline: on the samples and on
// fixtures of the cases the picture is for, the SVG is well-formed and
// self-contained (checked by tests/svg_summary.py), its span, record and
// match elements and their state classes are those of the dry run that
// `match --format json` and `spans --format json` print for the same files,
// and its caption is match's warnings;
// past the bar limit, density strips that count the same; the window of
// --from and --to; and --output, which never writes over an input.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"
#include "tests/inspect_harness.h"
#include "tests/program_harness.h"

namespace {

using Json = nlohmann::json;

const std::string SourceDir = BREL_SOURCE_DIR;

// A scratch directory with the samples, and the fixtures made from them: the
// samples' history with records 5 and 6 swapped; the samples' log without
// its first line, so that it begins inside a session; a copy of one-span.log
// under a name with XML's special characters and a byte that is no UTF-8;
// the files a run takes for the name "my h.dat".
const std::string OddName = "odd&<\"name\">\xFF.log";

std::string SampleScratch() {
  const std::string dir = MakeScratchDirectory();
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir + "/samples")) {
    std::filesystem::copy(entry.path(), dir + "/" + entry.path().filename().string());
  }
  std::string history = ReadBytes(dir + "/history.dat");
  std::string swapped = history;
  swapped.replace(2 + 500, 100, history, 2 + 600, 100);
  swapped.replace(2 + 600, 100, history, 2 + 500, 100);
  WriteBytes(dir + "/partly-out-of-order.dat", swapped);
  const std::string log = ReadBytes(dir + "/session.log");
  WriteBytes(dir + "/inside.log", log.substr(log.find('\n') + 1));
  WriteBytes(dir + "/" + OddName, ReadBytes(dir + "/one-span.log"));
  // "my h.dat", which a run takes as the history "my" and the language file
  // "h.dat".
  WriteBytes(dir + "/my h.dat", ReadBytes(dir + "/two-inside.dat"));
  WriteBytes(dir + "/my", ReadBytes(dir + "/history.dat"));
  WriteBytes(dir + "/h.dat", ReadBytes(dir + "/ORVANE.LNG"));
  return dir;
}

// What svg_summary.py finds in the picture at `path`; fails the test when
// the file is not well-formed or not self-contained.
Json SvgSummary(const std::string& path) {
  const std::string command = "python3 '" + SourceDir + "/tests/svg_summary.py' '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "svg_summary.py failed on " << path;
  return status == 0 ? Json::parse(out) : Json::object();
}

// The summary the picture must have, from the dry run's JSON: records that
// take a span and records that take nothing, records that start before an
// earlier one, a connector for each take; spans taken, spans examined
// without a match (a record is offered the spans from the cursor on that
// start no later than its end), the rest, and those from time 0. Only the
// items that overlap [from, to].
Json ExpectedSummary(const Json& match, const Json& spans, int64_t from = INT64_MIN,
                     int64_t to = INT64_MAX) {
  const Json& records = match["records"];
  const Json& log = spans["records"];
  auto wrappedEnd = [](int64_t start, int64_t duration) {
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(start + duration)));
  };
  auto inView = [&](const Json& item) {
    const int64_t start = item["start"], duration = item["duration"];
    return std::max(start, wrappedEnd(start, duration)) >= from && start <= to;
  };
  std::map<std::string, std::map<std::string, int>> classes;
  std::map<std::string, int> elements = {{"span", 0}, {"record", 0}, {"match", 0}};
  std::vector<std::string> spanState(log.size(), "unoffered");
  size_t cursor = 0;
  int64_t latest = INT64_MIN;
  for (const Json& r : records) {
    const int64_t start = r["start"];
    const int64_t end = wrappedEnd(start, r["duration"]);
    while (cursor < log.size() && log[cursor]["start"].get<int64_t>() <= end) {
      spanState[cursor++] = "unused";
    }
    for (const Json& j : r["takes"]) spanState[j.get<size_t>()] = "matched";
    if (!inView(r)) continue;
    elements["record"] += 1;
    classes["record"][r["takes"].empty() ? "missed" : "matched"] += 1;
    if (start < latest) classes["record"]["out-of-order"] += 1;
    latest = std::max(latest, start);
    for (const Json& j : r["takes"]) {
      if (!inView(log[j.get<size_t>()])) continue;
      elements["match"] += 1;
      if (log[j.get<size_t>()]["start"] == 0) classes["match"]["time-zero"] += 1;
    }
  }
  for (size_t j = 0; j < log.size(); ++j) {
    if (!inView(log[j])) continue;
    elements["span"] += 1;
    classes["span"][spanState[j]] += 1;
    if (log[j]["start"] == 0) classes["span"]["time-zero"] += 1;
  }
  Json expected = {{"elements", elements}, {"untitled", 0}};
  for (const char* kind : {"span", "record", "match"}) expected["classes"][kind] = classes[kind];
  return expected;
}

// The dry run's JSON documents for the same operands and options.
std::pair<Json, Json> DryRunJson(const std::string& dir, const std::vector<std::string>& files,
                                 const std::vector<std::string>& options) {
  std::vector<std::string> match = {"match", "--format", "json"};
  match.insert(match.end(), options.begin(), options.end());
  match.insert(match.end(), files.begin(), files.end());
  std::vector<std::string> spans = {"spans", "--format", "json"};
  spans.insert(spans.end(), options.begin(), options.end());
  spans.push_back(files[0]);
  const ProgramRun matchRun = RunInspect(dir, match), spansRun = RunInspect(dir, spans);
  EXPECT_EQ(matchRun.status, 0) << matchRun.err;
  EXPECT_EQ(spansRun.status, 0) << spansRun.err;
  return {Json::parse(matchRun.out), Json::parse(spansRun.out)};
}

// The density summary the picture must have: the same counts as the bars
// would have, summed over the columns.
Json ExpectedDensity(const Json& expected) {
  Json density = {{"span-density", expected["classes"]["span"]},
                  {"record-density", expected["classes"]["record"]}};
  density["span-density"].erase("time-zero");
  return density;
}

TEST(InspectTimeline, ShowsTheDryRun) {
  struct Case {
    const char* id;
    std::vector<std::string> files;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"samples", {"session.log", "history.dat"}, {"--today", "2026-12-20"}},
      {"out of order", {"one-span.log", "out-of-order.dat"}, {"--today", "2026-12-20"}},
      {"partly out of order",
       {"session.log", "partly-out-of-order.dat"},
       {"--today", "2026-12-20"}},
      {"two records in one span", {"one-span.log", "two-inside.dat"}, {"--today", "2026-12-20"}},
      {"begins inside a session", {"inside.log", "history.dat"}, {"--today", "2026-12-20"}},
      {"a year off", {"session.log", "history.dat"}, {"--today", "2027-11-30"}},
      {"LF log, brel-2", {"session-lf.log", "history.dat"}, {"--today=2026-12-20", "--as=brel-2"}},
      {"LF log, brellin", {"session-lf.log", "history.dat", "ORVANE.LNG"}, {"--today=2026-12-20"}},
      {"odd name", {OddName, "out-of-order.dat"}, {"--today", "2026-12-20"}},
      {"a name a run cuts", {"session.log", "my h.dat"}, {"--today", "2026-12-20"}},
  };
  const std::string dir = SampleScratch();
  // Each case's picture and its classes, for the checks after the loop.
  std::map<std::string, std::pair<std::string, Json>> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::string> args = {"timeline"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunInspect(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_SAME_BYTES(run.err, "");
    WriteBytes(dir + "/picture.svg", run.out);
    const Json summary = SvgSummary(dir + "/picture.svg");
    const auto [match, spans] = DryRunJson(dir, c.files, c.options);
    const Json expected = ExpectedSummary(match, spans);
    EXPECT_EQ(summary["elements"], expected["elements"]);
    EXPECT_EQ(summary["classes"], expected["classes"]);
    EXPECT_EQ(summary["untitled"], 0);
    // The caption is match's warnings, one paragraph each.
    std::string caption;
    for (const Json& warning : match["warnings"]) {
      caption +=
          (caption.empty() ? "warning: " : " warning: ") + warning["message"].get<std::string>();
    }
    EXPECT_EQ(summary["caption"], caption);
    pictures[c.id] = {run.out, summary["classes"]};
  }
  // The cases show what they are for.
  EXPECT_EQ(pictures["out of order"].second["record"],
            Json::parse(R"({"missed": 2, "out-of-order": 1})"));
  EXPECT_EQ(pictures["begins inside a session"].second["span"]["time-zero"], 1);
  EXPECT_EQ(pictures["a year off"].second["span"], Json::parse(R"({"unoffered": 36})"));
  EXPECT_NE(pictures["odd name"].first.find(
                ">odd&amp;&lt;&quot;name&quot;&gt;\\xFF.log against out-of-order.dat<"),
            std::string::npos);
  const std::string& cut = pictures["a name a run cuts"].first;
  EXPECT_NE(cut.find("session.log against my</text>"), std::string::npos);
  EXPECT_NE(cut.find("history my and read the language file h.dat."), std::string::npos);
}

TEST(InspectTimeline, WindowAndCaption) {
  const std::string dir = SampleScratch();
  const std::vector<std::string> files = {"session.log", "history.dat"};
  const auto [match, spans] = DryRunJson(dir, files, {"--today", "2026-12-20"});
  // From the start of 2026-11-21 to the end of 2026-11-22 on the log's clock.
  const ProgramRun run =
      RunInspect(dir, {"timeline", "--today", "2026-12-20", "--from", "2026-11-21", "--to",
                       "2026-11-22", "session.log", "history.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  WriteBytes(dir + "/picture.svg", run.out);
  const Json summary = SvgSummary(dir + "/picture.svg");
  const Json expected = ExpectedSummary(match, spans, 1795219200, 1795392000);
  EXPECT_EQ(summary["elements"], expected["elements"]);
  EXPECT_EQ(summary["classes"], expected["classes"]);
  EXPECT_LT(summary["elements"]["span"], spans["records"].size());
  EXPECT_GT(summary["elements"]["span"], 0);
  EXPECT_NE(run.out.find("2026-11-21 00:00:00 to 2026-11-23 00:00:00"), std::string::npos);
  EXPECT_NE(RunInspect(dir, {"timeline", "--today", "2026-12-20", "--from", "2026-11-21 12:30",
                             "--to", "2026-11-21 13:45:10", "session.log", "history.dat"})
                .out.find("2026-11-21 12:30:00 to 2026-11-21 13:45:10"),
            std::string::npos);

  // The dry run's explanation of a miss is the caption.
  const ProgramRun yearOff =
      RunInspect(dir, {"timeline", "--today", "2027-11-30", "session.log", "history.dat"});
  EXPECT_NE(yearOff.out.find("class=\"warning\""), std::string::npos);
  EXPECT_NE(yearOff.out.find("(--today 2026-11-30)"), std::string::npos);
  EXPECT_EQ(run.out.find("class=\"warning\""), std::string::npos);

  struct Bad {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Bad> bad = {
      {{"--from", "2026-11-31"},
       "brel-inspect: timeline: --from: '2026-11-31' is not a time of the form YYYY-MM-DD or "
       "YYYY-MM-DD HH:MM[:SS]\nTry 'brel-inspect timeline --help' for more information.\n"},
      {{"--to", "2026-11-21 24:00"},
       "brel-inspect: timeline: --to: '2026-11-21 24:00' is not a time of the form YYYY-MM-DD "
       "or YYYY-MM-DD HH:MM[:SS]\nTry 'brel-inspect timeline --help' for more information.\n"},
      {{"--from", "2026-11-22", "--to", "2026-11-21"},
       "brel-inspect: timeline: --to must lie after --from\nTry 'brel-inspect timeline --help' for "
       "more information.\n"},
      {{"--output", ""},
       "brel-inspect: timeline: --output: an empty name names no file\nTry 'brel-inspect "
       "timeline --help' for more information.\n"},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args = {"timeline", "session.log", "history.dat"};
    args.insert(args.end(), b.options.begin(), b.options.end());
    const ProgramRun refused = RunInspect(dir, args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_SAME_BYTES(refused.err, b.message);
    EXPECT_SAME_BYTES(refused.out, "");
  }
}

TEST(InspectTimeline, OutputFile) {
  const std::string dir = SampleScratch();
  const std::string history = ReadBytes(dir + "/history.dat");
  const std::vector<std::string> args = {"timeline", "--today", "2026-12-20", "session.log",
                                         "history.dat"};
  const std::string picture = RunInspect(dir, args).out;
  // Written into a new file, and over an old one that was longer.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> toFile = args;
    toFile.insert(toFile.end(), {"--output", "picture.svg"});
    const ProgramRun run = RunInspect(dir, toFile);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_SAME_BYTES(run.out, "");
    EXPECT_SAME_BYTES(ReadBytes(dir + "/picture.svg"), picture);
    WriteBytes(dir + "/picture.svg", picture + picture);
  }
  // Never over an input, under any name.
  ASSERT_EQ(symlink("history.dat", (dir + "/h.svg").c_str()), 0);
  ASSERT_EQ(link((dir + "/session.log").c_str(), (dir + "/l.svg").c_str()), 0);
  for (const char* output : {"history.dat", "h.svg", "l.svg", "ORVANE.LNG"}) {
    SCOPED_TRACE(output);
    std::vector<std::string> toInput = args;
    toInput.insert(toInput.end(), {"--output", output});
    const ProgramRun run = RunInspect(dir, toInput);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("which the picture is made from"), std::string::npos) << run.err;
  }
  EXPECT_SAME_BYTES(ReadBytes(dir + "/history.dat"), history);
  EXPECT_SAME_BYTES(ReadBytes(dir + "/session.log"), ReadBytes(SourceDir + "/samples/session.log"));
  // "-" is standard output, and makes no file of that name.
  std::vector<std::string> toStandardOutput = args;
  toStandardOutput.insert(toStandardOutput.end(), {"--output", "-"});
  const ProgramRun dash = RunInspect(dir, toStandardOutput);
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_SAME_BYTES(dash.out, picture);
  EXPECT_FALSE(std::filesystem::exists(dir + "/-"));
}

// A log of `spans` sessions of one to nine minutes, one every ten minutes
// from 2026-10-01 00:00, in the samples' language; a history of a record for
// every second session, starting a minute into it, but every hundredth
// record placed a day earlier, out of time order.
void WriteLargeFixture(const std::string& dir, int spans) {
  std::string log;
  std::vector<HistoryRecordFields> records;
  const int64_t first = 1790812800;  // 2026-10-01 00:00:00
  for (int n = 0; n < spans; ++n) {
    const int64_t start = first + int64_t{n} * 600;
    const int64_t length = 60 + n % 9 * 60;
    for (const auto& [t, text] :
         {std::pair{start, std::string("Session opened by Ann on line 1")},
          std::pair{start + length, std::string("Session closed, online time 00:05:00")}}) {
      const time_t when = static_cast<time_t>(t);
      std::tm date;
      gmtime_r(&when, &date);
      char line[80];
      std::snprintf(line, sizeof line, "%02d-%02d %02d:%02d:%02d %s\r\n", date.tm_mday,
                    date.tm_mon + 1, date.tm_hour, date.tm_min, date.tm_sec, text.c_str());
      log += line;
    }
    if (n % 2 == 0)
      records.push_back(
          {static_cast<int32_t>(start + 60 - (n % 200 == 100 ? 86400 : 0)), 120, 0, 0});
  }
  WriteBytes(dir + "/large.log", log);
  WriteBytes(dir + "/large.dat", HistoryBytes(records, ""));
}

TEST(InspectTimeline, DensityStrips) {
  const std::string dir = SampleScratch();
  WriteLargeFixture(dir, 200000);
  const std::vector<std::string> files = {"large.log", "large.dat"};
  const ProgramRun run = RunInspect(
      dir, {"timeline", "--today", "2026-12-31", "large.log", "large.dat", "--output", "d.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json summary = SvgSummary(dir + "/d.svg");
  const auto [match, spans] = DryRunJson(dir, files, {"--today", "2026-12-31"});
  ASSERT_EQ(spans["records"].size(), 200000u);
  const Json expected = ExpectedSummary(match, spans);
  EXPECT_EQ(summary["elements"], Json::parse(R"({"span": 0, "record": 0, "match": 0})"));
  EXPECT_EQ(summary["density"], ExpectedDensity(expected));
  EXPECT_GT(expected["classes"]["record"]["out-of-order"], 0);
  EXPECT_GT(expected["classes"]["span"]["matched"], 0);
  const auto size = std::filesystem::file_size(dir + "/d.svg");
  EXPECT_LT(size, 8u << 20) << "the density picture must stay small";
  std::printf("density picture of %d spans: %ju bytes\n", 200000, static_cast<uintmax_t>(size));

  // Zoomed in to a day, single bars again.
  const ProgramRun day =
      RunInspect(dir, {"timeline", "--today", "2026-12-31", "--from", "2026-11-02", "--to",
                       "2026-11-02", "large.log", "large.dat", "--output", "day.svg"});
  ASSERT_EQ(day.status, 0) << day.err;
  const Json daySummary = SvgSummary(dir + "/day.svg");
  const Json dayExpected = ExpectedSummary(match, spans, 1793577600, 1793664000);
  EXPECT_EQ(daySummary["elements"], dayExpected["elements"]);
  EXPECT_EQ(daySummary["classes"], dayExpected["classes"]);
  EXPECT_GT(daySummary["elements"]["span"], 100);
}

}  // namespace
