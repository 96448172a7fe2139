// Microbenchmarks of the per-record work of the two scans: ParseLogTime
// (calls/s) and the history matching pass over a history held in memory
// (records/s). The log scan's loop is timed with its reader
// (line_reader_benchmark.cc).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "history/history_phase.h"
#include "logscan/log_record_list.h"
#include "logscan/timestamp.h"

namespace {

constexpr uint64_t LogBytes = uint64_t{16} << 20;
// A 16 MiB log's sessions, and its opening and closing lines as short
// strings.
struct Sample {
  LogFacts facts;
  std::vector<ShortString> timedLines;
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
