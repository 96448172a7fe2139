// bench_generate: writes one benchmark data set into a directory and prints
// what it holds.
//
//   bench_generate DIR NAME SIZE [--style STYLE | --realistic] [--lf]
//                  [--fragment-a-percent P] [--fragment-b-percent P]
//                  [--marker-percent P] [--history-records N] [--seed S]
//                  [--month YYYY-MM]
//
// writes DIR/NAME.lng (the style's language file), DIR/signature.hst (a
// history file of the signature alone), DIR/NAME.log (SIZE bytes; K, M and G
// suffixes are powers of 1024) in the style: sparse (the default), realistic
// (a mailer's log like users' logs; --realistic is the same), bbs (a
// multi-node BBS's log whose fragment A, "end", stands in about half the
// lines) or bbs-common-b (the same whose fragment B is "end"); with --lf also
// DIR/NAME-lf.log, and DIR/NAME.hst. The percent options set the BBS styles'
// rates: the share of their ordinary lines that hold fragment A's text,
// fragment B's, and a marker's away from byte 16. The month is the one the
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
               "usage: bench_generate DIR NAME SIZE [--style sparse|realistic|bbs|bbs-common-b]"
               " [--realistic] [--lf] [--fragment-a-percent P] [--fragment-b-percent P]"
               " [--marker-percent P] [--history-records N] [--seed S] [--month YYYY-MM]\n");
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

// A share of the log's lines, in percent.
double PercentOfLines(uint64_t count, const LogFacts& facts) {
  return 100.0 * static_cast<double>(count) / static_cast<double>(facts.lines);
}

// One line of facts about a log written: its counts, and as shares of all
// lines those that hold an `S` or an `L`, fragment A, fragment B, a marker
// away from byte 16 (in their first 255 bytes), and more than 255 bytes.
void PrintLogFacts(const std::string& fileName, uint64_t bytes, const LogFacts& facts) {
  std::printf(
      "%s bytes=%llu lines=%llu opening=%llu closing=%llu decoys=%llu sl_lines=%llu"
      " sl_percent=%.1f a_percent=%.1f b_percent=%.1f marker_away_percent=%.1f"
      " long_percent=%.2f\n",
      fileName.c_str(), static_cast<unsigned long long>(bytes),
      static_cast<unsigned long long>(facts.lines),
      static_cast<unsigned long long>(facts.openingLines),
      static_cast<unsigned long long>(facts.closingLines),
      static_cast<unsigned long long>(facts.decoyLines),
      static_cast<unsigned long long>(facts.markerLetterLines),
      PercentOfLines(facts.markerLetterLines, facts), PercentOfLines(facts.fragmentALines, facts),
      PercentOfLines(facts.fragmentBLines, facts), PercentOfLines(facts.markerAwayLines, facts),
      PercentOfLines(facts.longLines, facts));
}

// The style named on the command line.
LogStyle ParseStyle(const std::string& name) {
  if (name == "sparse") return LogStyle::Sparse;
  if (name == "realistic") return LogStyle::Realistic;
  if (name == "bbs") return LogStyle::Bbs;
  if (name == "bbs-common-b") return LogStyle::BbsCommonB;
  Usage();
}

// A rate in percent, from 0 to 100.
double ParsePercent(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != 0 || !(value >= 0 && value <= 100)) Usage();
  return value;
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
  TextRates rates;
  bool ratesGiven[3] = {false, false, false};
  for (int k = 4; k < argc; ++k) {
    std::string option = argv[k];
    if (option == "--realistic") {
      shape.style = LogStyle::Realistic;
    } else if (option == "--style" && k + 1 < argc) {
      shape.style = ParseStyle(argv[++k]);
    } else if (option == "--fragment-a-percent" && k + 1 < argc) {
      rates.fragmentA = ParsePercent(argv[++k]);
      ratesGiven[0] = true;
    } else if (option == "--fragment-b-percent" && k + 1 < argc) {
      rates.fragmentB = ParsePercent(argv[++k]);
      ratesGiven[1] = true;
    } else if (option == "--marker-percent" && k + 1 < argc) {
      rates.marker = ParsePercent(argv[++k]);
      ratesGiven[2] = true;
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
  // The rates are the BBS styles' only; those not given are the style's own.
  const bool bbs = shape.style == LogStyle::Bbs || shape.style == LogStyle::BbsCommonB;
  if (!bbs && (ratesGiven[0] || ratesGiven[1] || ratesGiven[2])) Usage();
  shape.rates = StyleRates(shape.style);
  if (ratesGiven[0]) shape.rates.fragmentA = rates.fragmentA;
  if (ratesGiven[1]) shape.rates.fragmentB = rates.fragmentB;
  if (ratesGiven[2]) shape.rates.marker = rates.marker;

  WriteWholeFile(directory + "/" + name + ".lng", MakeLanguageFile(shape.style));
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
