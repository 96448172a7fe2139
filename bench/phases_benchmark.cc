// Microbenchmarks of the per-line and per-record work of the two scans:
// ParseLogTime (calls/s), the log phase's test of one line (lines/s) and the
// history matching pass over a history held in memory (records/s).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "history/history_phase.h"
#include "language/language_phase.h"
#include "logscan/log_scan.h"
#include "logscan/timestamp.h"

namespace {

constexpr uint64_t LogBytes = uint64_t{16} << 20;
constexpr size_t SampleLines = 8192;

// A 16 MiB log in memory, its sessions, and its first lines as short strings.
struct Sample {
  LogFacts facts;
  std::vector<ShortString> lines;
  std::vector<ShortString> timedLines;  // the opening and closing lines among all lines
};

const Sample& TheSample() {
  static const Sample sample = [] {
    Sample made;
    LogShape shape;
    shape.logBytes = LogBytes;
    DataOutput log;
    made.facts = GenerateLog(shape, log, nullptr);
    size_t start = 0;
    while (start < log.bytes.size()) {
      size_t end = log.bytes.find('\r', start);
      ShortString line;
      AssignShortString(line, std::string_view(log.bytes).substr(start, end - start));
      if (made.lines.size() < SampleLines) made.lines.push_back(line);
      std::string_view text = ShortStringView(line);
      if (text.find("Session closed") != text.npos || text.find("Session opened") == 15 ||
          text.find("Line ") == 15)
        made.timedLines.push_back(line);
      start = end + 2;
    }
    return made;
  }();
  return sample;
}

LogScanTexts BenchTexts() {
  LogScanTexts texts;
  AssignShortString(texts.openMarkerA, "Session opened by ");
  AssignShortString(texts.openMarkerB, "Line ");
  AssignShortString(texts.closeFragmentA, "Session closed");
  AssignShortString(texts.closeFragmentB, "online time");
  return texts;
}

void BM_ParseLogTime(benchmark::State& state) {
  const std::vector<ShortString>& lines = TheSample().timedLines;
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseLogTime(lines[k]));
    if (++k == lines.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLogTime);

// Every line of the sample through the log phase's test; the records of the
// closing lines go to one list that only grows.
void BM_ExamineLogLine(benchmark::State& state) {
  const std::vector<ShortString>& lines = TheSample().lines;
  const LogScanTexts texts = BenchTexts();
  LogRecordList list;
  StartLogRecordList(list);
  LogScanState scan;
  uint64_t offset = 0;
  for (auto _ : state) {
    for (const ShortString& line : lines) {
      ExamineLogLine(scan, list, texts, line, offset);
      offset = (offset + line.length + 2) & 0x7FFFFFFF;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_ExamineLogLine);

// The matching pass over a history in memory, chunk by chunk, against the
// log records of the sample's sessions. Argument 0: about one history record
// per session; otherwise that many history records per session, spread evenly.
void BM_MatchHistory(benchmark::State& state) {
  const std::vector<LogSession>& sessions = TheSample().facts.sessions;
  LogRecordList list;
  StartLogRecordList(list);
  uint32_t offset = 0;
  for (const LogSession& session : sessions) {
    LogRecord record{offset, offset + 1000, static_cast<EpochSeconds>(session.openTime),
                     static_cast<int32_t>(session.closeTime - session.openTime)};
    AppendLogRecord(list, record);
    offset += 2000;
  }
  DataOutput history;
  uint64_t records = GenerateHistory(sessions, sessions.size() * state.range(0), 1, history);
  std::string body = history.bytes.substr(2);
  HistoryCounts counts;
  for (auto _ : state) {
    LogCursor cursor = StartLogCursor(list);
    for (size_t at = 0; at < body.size(); at += HistoryChunkSize) {
      size_t n = body.size() - at < HistoryChunkSize ? body.size() - at : HistoryChunkSize;
      MatchHistoryChunk(reinterpret_cast<uint8_t*>(body.data() + at), n, cursor, counts);
    }
  }
  benchmark::DoNotOptimize(counts);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_MatchHistory)->Arg(0)->Arg(20);

}  // namespace
