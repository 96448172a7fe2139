// Microbenchmarks of the program's line reader and of the log scan through it
// (compiled once per program, with its own reader linked in), over 64 MiB
// logs held in memory, a sparse one and a realistic one: every line read
// through PrepareLog, OpenLog, AtLogEnd and ReadLogLine, and the whole log
// through ScanLog, the loops that the log phase runs, split over the
// processors and in the one-core pass. Report bytes/s and lines/s.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_data.h"
#include "bench/memory_file.h"
#include "logscan/log_passes.h"
#include BENCH_READER_HEADER

namespace {

constexpr uint64_t LogBytes = uint64_t{64} << 20;

// A log with CR LF line ends and, where asked for, its LF-only twin.
struct MemoryLogs {
  DataOutput crlf;
  DataOutput lf;
  uint64_t lines;
};

MemoryLogs MakeLogs(LogStyle style, bool withLf) {
  MemoryLogs made;
  LogShape shape;
  shape.logBytes = LogBytes;
  shape.style = style;
  made.lines = GenerateLog(shape, made.crlf, withLf ? &made.lf : nullptr).lines;
  return made;
}

// The two kinds of log, each made once, when first used; only the sparse
// one's LF twin is read.
const MemoryLogs& Logs() {
  static const MemoryLogs logs = MakeLogs(LogStyle::Sparse, true);
  return logs;
}

const MemoryLogs& RealisticLogs() {
  static const MemoryLogs logs = MakeLogs(LogStyle::Realistic, false);
  return logs;
}

void ReadWholeLog(benchmark::State& state, const std::string& log) {
  ServeFileFromMemory(log);
  uint64_t lines = 0;
  static BENCH_READER reader;
  for (auto _ : state) {
    PrepareLog(reader, MemoryFileName);
    OpenLog(reader);
    ShortString text;
    uint64_t offsets = 0;
    while (!AtLogEnd(reader)) {
      offsets += ReadLogLine(reader, text);
      lines += 1;
    }
    ReleaseLogBuffer(reader);
    benchmark::DoNotOptimize(offsets);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// The texts of the generated language file.
LogScanTexts BenchTexts() {
  LogScanTexts texts;
  AssignShortString(texts.openMarkerA, "Session opened by ");
  AssignShortString(texts.openMarkerB, "Line ");
  AssignShortString(texts.closeFragmentA, "Session closed");
  AssignShortString(texts.closeFragmentB, "online time");
  return texts;
}

// ScanLog over the log, as the log phase runs it after its phase line: cut
// into regions for worker threads, one per processor, or with `oneCore` in
// the one-core pass. Rates are of the wall time.
void ScanWholeLog(benchmark::State& state, const std::string& log, uint64_t lines, bool oneCore) {
  ServeFileFromMemory(log);
  const LogSplitShape shape = SplitShape;
  if (oneCore) SplitShape.maxRegions = 1;
  const LogScanTexts texts = BenchTexts();
  static BENCH_READER reader;
  int32_t records = 0;
  for (auto _ : state) {
    PrepareLog(reader, MemoryFileName);
    OpenLog(reader);
    LogRecordList list = ScanLog(reader, texts, GetCurrentDate());
    records = list.recordCount;
    ReleaseLogRecordList(list);
  }
  SplitShape = shape;
  benchmark::DoNotOptimize(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * lines),
                                                 benchmark::Counter::kIsRate);
}

// ScanWholeLog over the CR LF log that `logs` gives.
void BM_ScanLog(benchmark::State& state, const MemoryLogs& (*logs)(), bool oneCore) {
  ScanWholeLog(state, logs().crlf.bytes, logs().lines, oneCore);
}
BENCHMARK_CAPTURE(BM_ScanLog, crlf, Logs, false)
    ->Name(BENCH_READER_NAME "/ScanCrLfLog")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanLog, crlfOneCore, Logs, true)
    ->Name(BENCH_READER_NAME "/ScanCrLfLogOneCore")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanLog, realistic, RealisticLogs, false)
    ->Name(BENCH_READER_NAME "/ScanRealisticLog")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanLog, realisticOneCore, RealisticLogs, true)
    ->Name(BENCH_READER_NAME "/ScanRealisticLogOneCore")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadCrLfLog(benchmark::State& state) {
  ReadWholeLog(state, Logs().crlf.bytes);
}
BENCHMARK(BM_ReadCrLfLog)->Name(BENCH_READER_NAME "/CrLfLog")->Unit(benchmark::kMillisecond);

void BM_ReadRealisticLog(benchmark::State& state) {
  ReadWholeLog(state, RealisticLogs().crlf.bytes);
}
BENCHMARK(BM_ReadRealisticLog)
    ->Name(BENCH_READER_NAME "/RealisticLog")
    ->Unit(benchmark::kMillisecond);

#if BENCH_READER_SPLITS_AT_LF
void BM_ReadLfLog(benchmark::State& state) {
  ReadWholeLog(state, Logs().lf.bytes);
}
BENCHMARK(BM_ReadLfLog)->Name(BENCH_READER_NAME "/LfLog")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
