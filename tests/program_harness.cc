// Helpers for the whole-program tests.
#include "tests/program_harness.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gtest/gtest.h"

const Program& Brellin() {
  static const Program program{BRELLIN_PATH, "Quovel adjusting utility, version 1.0", "Brellin"};
  return program;
}

const Program& Brel2() {
  static const Program program{BREL2_PATH, "Quovel adjusting utility/2, version 1.0", "Brel-2"};
  return program;
}

const std::vector<Program>& BothPrograms() {
  static const std::vector<Program> programs{Brellin(), Brel2()};
  return programs;
}

namespace {

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// The directory of the runs that name none, and of their standard error.
const std::string& RunDirectory() {
  static const std::string directory = MakeScratchDirectory();
  return directory;
}

}  // namespace

ProgramRun RunProgram(const Program& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  std::vector<std::string> command;
  if (options.oneProcessor) command = {"taskset", "-c", "0"};
  if (!options.fakeDate.empty()) {
    command.push_back("faketime");
    command.push_back(options.fakeDate);
  }
  // A cross build's programs start under the emulator of their processor.
  std::istringstream runner(BREL_PROGRAM_RUNNER);
  for (std::string word; runner >> word;) command.push_back(word);
  command.push_back(program.path);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::string errPath = RunDirectory() + "/stderr-" + std::to_string(getpid());
  int outPipe[2];
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  if (options.closedStdout) close(outPipe[0]);
  uid_t nobody = 65534;
  if (options.unprivileged) {
    if (const passwd* entry = getpwnam("nobody")) nobody = entry->pw_uid;
  }

  pid_t child = fork();
  if (child == 0) {
    if (!options.stdoutPath.empty()) {
      int fd = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(fd, 1);
    } else {
      dup2(outPipe[1], 1);
    }
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 2);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (!options.closedStdout) close(outPipe[0]);
    close(outPipe[1]);
    std::string directory = options.directory.empty() ? RunDirectory() : options.directory;
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.unprivileged && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  ProgramRun run;
  if (!options.closedStdout) {
    run.out = ReadAll(outPipe[0]);
    close(outPipe[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = ReadBytes(errPath);
  std::filesystem::remove(errPath);
  return run;
}

std::string LanguageFileBytes(int count, const std::map<int, std::string>& strings) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) {
    auto replaced = strings.find(k);
    if (replaced != strings.end()) {
      bytes += replaced->second;
    } else {
      bytes += 'S';
      bytes += std::to_string(k);
    }
    bytes += '\0';
  }
  return bytes + "\r\n";
}

std::string Line(const std::string& text) {
  return text + "\r\n";
}

std::string BannerLines(const Program& program) {
  return Line("") + Line(program.bannerLine) + Line("Copyright (c) 2026 Quovel") +
         Line(std::string(37, '-'));
}

std::string UsageLines(const Program& program) {
  return Line("") + Line("\x07Usage: " + program.usageName + " <log> <history> [<language>]") +
         Line("Default language is orvane.lng") + Line("");
}

const char* const RunDate = "2026-05-01 12:00:00";

std::string TestLanguage() {
  return LanguageFileBytes(
      470,
      {{2, "Session opened by %s"}, {17, "Line up %d"}, {467, "Session end"}, {468, "duration"}});
}

int32_t Seconds(int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int32_t>(timegm(&t));
}

void PutWord(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string PhaseLines(int phases) {
  const char* texts[] = {"\xFB Reading language file", "\xFB Reading log file",
                         "\xFB Analysing and writing history file"};
  std::string lines;
  for (int i = 0; i < phases; ++i) lines += Line(texts[i]);
  return lines;
}

std::string SummaryLines(int inLog, int inHistory, int matched) {
  return Line("\x0F " + std::to_string(inLog) + " records in log") +
         Line("\x0F " + std::to_string(inHistory) + " records in history") +
         Line("\x0F " + std::to_string(matched) + " records matched") + Line("\xF9 work complete");
}
