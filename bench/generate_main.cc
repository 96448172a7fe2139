// bench_generate: writes one benchmark data set into a directory and prints
// what it holds.
//
//   bench_generate DIR NAME SIZE [--realistic] [--lf] [--history-records N]
//                  [--seed S] [--month YYYY-MM]
//
// writes DIR/ORVANE.LNG, DIR/signature.hst (a history file of the signature
// alone), DIR/NAME.log (SIZE bytes; K, M and G suffixes are powers of 1024;
// a sparse log, or with --realistic a mailer's log like users' logs),
// with --lf also DIR/NAME-lf.log, and DIR/NAME.hst. The month is the one the
// programs will run in (default: the current local month). One line per file
// goes to standard output: its name, its size and its counts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/bench_data.h"

namespace {

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: bench_generate DIR NAME SIZE [--realistic] [--lf] [--history-records N] "
               "[--seed S] [--month YYYY-MM]\n");
  std::exit(2);
}

uint64_t ParseSize(const char* text) {
  char* end = nullptr;
  uint64_t value = std::strtoull(text, &end, 10);
  if (end == text) Usage();
  switch (*end) {
    case 'K':
      value <<= 10;
      break;
    case 'M':
      value <<= 20;
      break;
    case 'G':
      value <<= 30;
      break;
    case 0:
      break;
    default:
      Usage();
  }
  return value;
}

int CreateFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return fd;
}

void CloseFile(int fd, const std::string& path) {
  if (close(fd) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  DataOutput output;
  output.fd = CreateFile(path);
  PutBytes(output, bytes.data(), bytes.size());
  FlushOutput(output);
  CloseFile(output.fd, path);
}

// One line of facts about a log written: its counts, and the lines that
// hold an `S` or an `L` as a share of all.
void PrintLogFacts(const std::string& fileName, uint64_t bytes, const LogFacts& facts) {
  std::printf(
      "%s bytes=%llu lines=%llu opening=%llu closing=%llu decoys=%llu sl_lines=%llu"
      " sl_percent=%.1f\n",
      fileName.c_str(), static_cast<unsigned long long>(bytes),
      static_cast<unsigned long long>(facts.lines),
      static_cast<unsigned long long>(facts.openingLines),
      static_cast<unsigned long long>(facts.closingLines),
      static_cast<unsigned long long>(facts.decoyLines),
      static_cast<unsigned long long>(facts.markerLetterLines),
      100.0 * static_cast<double>(facts.markerLetterLines) / static_cast<double>(facts.lines));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Usage();
  const std::string directory = argv[1];
  const std::string name = argv[2];
  LogShape shape;
  shape.logBytes = ParseSize(argv[3]);
  bool withLf = false;
  uint64_t historyRecords = 0;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  shape.year = local.tm_year + 1900;
  shape.month = local.tm_mon + 1;
  for (int k = 4; k < argc; ++k) {
    std::string option = argv[k];
    if (option == "--realistic") {
      shape.kind = LogKind::Realistic;
    } else if (option == "--lf") {
      withLf = true;
    } else if (option == "--history-records" && k + 1 < argc) {
      historyRecords = ParseSize(argv[++k]);
    } else if (option == "--seed" && k + 1 < argc) {
      shape.seed = std::strtoull(argv[++k], nullptr, 10);
    } else if (option == "--month" && k + 1 < argc) {
      if (std::sscanf(argv[++k], "%d-%d", &shape.year, &shape.month) != 2 || shape.month < 1 ||
          shape.month > 12)
        Usage();
    } else {
      Usage();
    }
  }
  if (shape.logBytes < 4096) Usage();

  WriteWholeFile(directory + "/ORVANE.LNG", MakeLanguageFile());
  WriteWholeFile(directory + "/signature.hst", std::string("\xF1\x00", 2));

  const std::string logPath = directory + "/" + name + ".log";
  const std::string lfPath = directory + "/" + name + "-lf.log";
  DataOutput crlf;
  crlf.fd = CreateFile(logPath);
  DataOutput lf;
  if (withLf) lf.fd = CreateFile(lfPath);
  LogFacts facts = GenerateLog(shape, crlf, withLf ? &lf : nullptr);
  CloseFile(crlf.fd, logPath);
  PrintLogFacts(name + ".log", crlf.written, facts);
  if (withLf) {
    CloseFile(lf.fd, lfPath);
    PrintLogFacts(name + "-lf.log", lf.written, facts);
  }

  const std::string historyPath = directory + "/" + name + ".hst";
  DataOutput history;
  history.fd = CreateFile(historyPath);
  uint64_t records = GenerateHistory(facts.sessions, historyRecords, shape.seed, history);
  CloseFile(history.fd, historyPath);
  std::printf("%s.hst bytes=%llu records=%llu\n", name.c_str(),
              static_cast<unsigned long long>(history.written),
              static_cast<unsigned long long>(records));
  return 0;
}
