// Microbenchmark of the program's line reader (compiled once per program, with
// its own reader linked in): every line of a 64 MiB log held in memory, read
// through PrepareLog, OpenLog, AtLogEnd and ReadLogLine. Reports bytes/s and
// lines/s.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_data.h"
#include "bench/memory_file.h"
#include BENCH_READER_HEADER

namespace {

constexpr uint64_t LogBytes = uint64_t{64} << 20;

// The log with CR LF line ends and its LF-only twin, made once.
struct MemoryLogs {
  DataOutput crlf;
  DataOutput lf;
};

const MemoryLogs& Logs() {
  static const MemoryLogs logs = [] {
    MemoryLogs made;
    LogShape shape;
    shape.logBytes = LogBytes;
    GenerateLog(shape, made.crlf, &made.lf);
    return made;
  }();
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

void BM_ReadCrLfLog(benchmark::State& state) {
  ReadWholeLog(state, Logs().crlf.bytes);
}
BENCHMARK(BM_ReadCrLfLog)->Name(BENCH_READER_NAME "/CrLfLog")->Unit(benchmark::kMillisecond);

#if BENCH_READER_SPLITS_AT_LF
void BM_ReadLfLog(benchmark::State& state) {
  ReadWholeLog(state, Logs().lf.bytes);
}
BENCHMARK(BM_ReadLfLog)->Name(BENCH_READER_NAME "/LfLog")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
