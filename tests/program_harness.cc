// Helpers for the whole-program tests.
#include "tests/program_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"

const std::string& SuiteDate() {
  static const std::string date = [] {
    const char* set = std::getenv("BREL_TEST_DATE");
    return std::string(set != nullptr ? set : "");
  }();
  return date;
}

std::vector<int> UsableProcessors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0)
    throw std::runtime_error("sched_getaffinity failed");
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) processors.push_back(cpu);
  }
  return processors;
}

// A cross build names how its programs start (BREL_PROGRAM_RUNNER: the
// emulator; BREL_COMMAND_LINE_RUNNER: what hands brellin and brel-2 their
// command line, after it) and the programs they must match (BRELLIN_TWIN,
// BREL2_TWIN); a native build names none.
const Program& Brellin() {
  static const Program program{BRELLIN_PATH, "Quovel adjusting utility, version 1.0", "Brellin",
                               BREL_PROGRAM_RUNNER " " BREL_COMMAND_LINE_RUNNER, BRELLIN_TWIN};
  return program;
}

const Program& Brel2() {
  static const Program program{BREL2_PATH, "Quovel adjusting utility/2, version 1.0", "Brel-2",
                               BREL_PROGRAM_RUNNER " " BREL_COMMAND_LINE_RUNNER, BREL2_TWIN};
  return program;
}

// Holds copies, so an element's address is not that of Brellin() or Brel2(). Code that tells the
// programs apart by address must compare with elements of this vector.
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
    // 0 comes once every copy of the writing end is closed. An error also ends the loop, and the
    // bytes read so far are returned.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// The directory of the runs that name none, and of their standard error.
const std::string& RunDirectory() {
  // RunProgram calls this before it forks, so the child finds the same directory instead of making
  // its own.
  static const std::string directory = MakeScratchDirectory();
  return directory;
}

// Appends the words that start `program` with `args`: a cross build's
// programs start under the emulator of their processor.
void AppendProgramCommand(std::vector<std::string>& command, const Program& program,
                          const std::vector<std::string>& args) {
  std::istringstream runner(program.runner);
  for (std::string word; runner >> word;) command.push_back(word);
  command.push_back(program.path);
  command.insert(command.end(), args.begin(), args.end());
}

// In a started program's child before its exec: the date it is to see, from
// `fakeDate` or else the suite's, faked by preloading libfaketime, which
// starts the clock at that local time. (Its faketime wrapper names a
// semaphore after its own process id, and one left behind by a killed
// wrapper makes a later wrapper with the same id fail.) A clock that a
// preloaded parent shares with its children (FAKETIME_SHARED) is not
// passed on: a program run as another user could not open it, and one
// killed while it holds its semaphore would stop the parent's clock.
void SetDateOfChild(const std::string& fakeDate) {
  unsetenv("FAKETIME_SHARED");
  const std::string& date = fakeDate.empty() ? SuiteDate() : fakeDate;
  if (date.empty()) return;
  setenv("LD_PRELOAD", "/usr/$LIB/faketime/libfaketime.so.1", 1);
  setenv("FAKETIME", ("@" + date).c_str(), 1);
}

// Hides this process's /proc/self/fd from it and from the program it
// execs: a mount namespace of its own with an empty file system over
// /proc/PID/fd. False where the process may not.
bool HideDescriptorDirectory() {
  const std::string directory = "/proc/" + std::to_string(getpid()) + "/fd";
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", directory.c_str(), "tmpfs", 0, nullptr) == 0;
}

// After a started program has ended: libfaketime in it made a semaphore and
// a shared memory object named after its process id, which it removes only
// when it returns from main; removed here, so that runs which end otherwise
// leave none behind.
void ForgetClockOf(pid_t program) {
  const std::string id = std::to_string(program);
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
}

}  // namespace

namespace {

// One run of `program`, as RunProgram says, with no twin.
ProgramRun RunOnce(const Program& program, const std::vector<std::string>& args,
                   const RunOptions& options) {
  std::vector<std::string> command;
  AppendProgramCommand(command, program, args);
  cpu_set_t firstProcessor;
  CPU_ZERO(&firstProcessor);
  if (options.oneProcessor) CPU_SET(UsableProcessors().front(), &firstProcessor);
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
      int fd = open(options.stdoutPath.c_str(), options.stdoutFlags, 0666);
      dup2(fd, 1);
    } else {
      dup2(outPipe[1], 1);
    }
    int err = options.stderrPath.empty()
                  ? open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)
                  : open(options.stderrPath.c_str(), options.stderrFlags, 0666);
    dup2(err, 2);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (!options.closedStdout) close(outPipe[0]);
    close(outPipe[1]);
    close(in);
    close(err);
    for (int fd = 0; fd <= 2; ++fd) {
      if ((options.closedDescriptors >> fd & 1) != 0) close(fd);
    }
    SetDateOfChild(options.fakeDate);
    if (!options.indexBuilder.empty())
      setenv("BREL_INDEX_BUILDER", options.indexBuilder.c_str(), 1);
    if (options.oneProcessor && sched_setaffinity(0, sizeof firstProcessor, &firstProcessor) != 0) {
      _exit(126);
    }
    std::string directory = options.directory.empty() ? RunDirectory() : options.directory;
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.unprivileged && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(126);
    for (const auto& [resource, value] : options.limits) {
      const struct rlimit limit = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    if (options.timeLimit != 0) alarm(options.timeLimit);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  ProgramRun run;
  if (!options.closedStdout) {
    run.out = ReadAll(outPipe[0]);
    close(outPipe[0]);
  }
  run.status = WaitForProgram(child);
  if (options.stderrPath.empty()) run.err = ReadBytes(errPath);
  std::filesystem::remove(errPath);
  return run;
}

// A FIFO among a run's files: its bytes go to the first run that reads them,
// so the run cannot be made twice (FilesOf throws this).
struct FifoInDirectory {};

// The files of a directory and the bytes of each, by their path below it;
// the larger files (the sparse logs of some tests, which no run writes) and
// the standard error the harness keeps there are left out.
using DirectoryFiles = std::map<std::string, std::string>;
constexpr uintmax_t LargestComparedFile = 64u << 20;

DirectoryFiles FilesOf(const std::string& directory) {
  DirectoryFiles files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (it->is_fifo(error)) throw FifoInDirectory();
    if (error || !it->is_regular_file(error) || it->file_size(error) > LargestComparedFile ||
        path.filename().string().starts_with("stderr-")) {
      continue;
    }
    files[std::filesystem::relative(path, directory).string()] = ReadBytes(path.string());
  }
  return files;
}

// Puts the directory's files back as `files` has them: those made since are
// removed, those changed written again.
void PutBack(const std::string& directory, const DirectoryFiles& files) {
  for (const auto& [name, bytes] : FilesOf(directory)) {
    const auto was = files.find(name);
    if (was == files.end()) {
      std::filesystem::remove(directory + "/" + name);
    } else if (was->second != bytes) {
      WriteBytes(directory + "/" + name, was->second);
    }
  }
}

unsigned identityCases = 0;

// At the end of the test process: its count of runs checked against their
// twin, on a line of the file BREL_IDENTITY_LOG names.
const bool identityLogged = [] {
  std::atexit([] {
    const char* log = std::getenv("BREL_IDENTITY_LOG");
    if (log == nullptr || identityCases == 0) return;
    std::ofstream(log, std::ios::app) << identityCases << "\n";
  });
  return true;
}();

}  // namespace

ProgramRun RunProgram(const Program& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  if (program.twin.empty()) return RunOnce(program, args, options);
  const std::string directory = options.directory.empty() ? RunDirectory() : options.directory;
  DirectoryFiles before;
  try {
    before = FilesOf(directory);
  } catch (const FifoInDirectory&) {
    return RunOnce(program, args, options);
  }
  Program twin = program;
  twin.path = program.twin;
  twin.runner.clear();
  const ProgramRun expected = RunOnce(twin, args, options);
  const DirectoryFiles after = FilesOf(directory);
  PutBack(directory, before);
  const ProgramRun run = RunOnce(program, args, options);
  SCOPED_TRACE("the run of " + program.path + " against its twin " + program.twin);
  EXPECT_SAME_BYTES(run.out, expected.out);
  EXPECT_EQ(run.status, expected.status);
  const DirectoryFiles files = FilesOf(directory);
  for (const auto& [name, bytes] : after) {
    const auto found = files.find(name);
    EXPECT_TRUE(found != files.end()) << name << " is missing";
    if (found != files.end()) {
      EXPECT_SAME_BYTES(found->second, bytes) << name;
    }
  }
  EXPECT_EQ(files.size(), after.size());
  ++identityCases;
  return run;
}

unsigned IdentityCases() {
  return identityCases;
}

const std::vector<std::string>& MachineIndexBuilders() {
  static const std::vector<std::string> builders = [] {
    const ProgramRun run = RunProgram(Brellin(), {}, {.indexBuilder = "?"});
    const std::string list = "it has: ";
    const size_t at = run.err.find(list);
    if (at == std::string::npos) throw std::runtime_error("no builders named in: " + run.err);
    std::vector<std::string> names;
    std::istringstream words(run.err.substr(at + list.size()));
    for (std::string name; words >> name;) names.push_back(name);
    return names;
  }();
  return builders;
}

pid_t StartProgram(const Program& program, const std::vector<std::string>& args,
                   const std::string& dir, const StartOptions& options) {
  std::vector<std::string> command;
  if (options.scriptBackground) command = {"sh", "-c", "\"$@\" & wait $!", "sh"};
  AppendProgramCommand(command, program, args);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = options.stdoutDescriptor != -1 ? options.stdoutDescriptor
                                             : open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    SetDateOfChild(options.fakeDate);
    if (options.hiddenDescriptorDirectory && !HideDescriptorDirectory()) _exit(125);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

std::string HideDescriptorDirectoryRefusal() {
  const pid_t child = fork();
  if (child == 0) _exit(HideDescriptorDirectory() && open("/proc/self/fd/0", O_RDONLY) < 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "this test may not hide /proc/self/fd in a mount namespace (it needs CAP_SYS_ADMIN)";
}

pid_t ProgramOf(pid_t shell) {
  // Lists the children of the shell's main thread, whose thread id equals the process id.
  const std::string children =
      "/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children";
  for (int tries = 0; tries < 10000; ++tries) {
    // Opened anew at each try; while the shell has no child there is no number to extract.
    std::ifstream list(children);
    pid_t child = -1;
    if (list >> child) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

int WaitForProgram(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  ForgetClockOf(child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WaitAtMost(pid_t child, double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    siginfo_t ended{};
    // With WNOHANG waitid also returns 0 when nothing has ended, and only si_pid tells the two
    // apart. WNOWAIT leaves the child to be reaped by WaitForProgram.
    if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid != 0) {
      return WaitForProgram(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child is not yet reaped, so the id is still its own even if it ended just now.
  kill(child, SIGKILL);
  WaitForProgram(child);
  return -1;
}

bool HasFileOpen(pid_t pid, std::string_view suffix) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool open = false;
  while (dirent* entry = readdir(dir)) {
    char target[PATH_MAX];
    ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    // readlink writes no final NUL, hence the length. It fails on "." and "..", which are no
    // links, and these are passed over.
    if (n > 0 && std::string_view(target, n).ends_with(suffix)) open = true;
  }
  closedir(dir);
  return open;
}

void AwaitFileOpen(pid_t child, std::string_view suffix) {
  while (!HasFileOpen(child, suffix)) {
    // Another's child (a program a shell started) has ended once it is gone.
    siginfo_t ended{};
    const int asked = waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
    // For a process that is not a child of the caller waitid fails, and signal 0 then only asks
    // whether it still exists.
    if ((asked == 0 && ended.si_pid != 0) || (asked != 0 && kill(child, 0) != 0)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

std::string LanguageFileBytes(int count, const std::map<int, std::string>& strings) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) {
    // A count of 3 with string 2 replaced by "x" gives S1, x, S3, each with its NUL. Keys outside
    // 1 to `count` have no effect.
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
  // timegm takes the fields as UTC, so the tests' time zone shifts nothing: midnight on 1 March
  // gives 1772323200.
  return static_cast<int32_t>(timegm(&t));
}

void PutWord(std::string& bytes, size_t at, uint32_t value) {
  // Overwrites four bytes that must already be there: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

SpanFixture MakeSpanFixture(int records, int every, int phase) {
  const time_t first = Seconds(5, 1, 0, 0);  // the month of RunDate
  SpanFixture f;
  f.history = std::string("\xF1\x00", 2);
  f.patched = f.history;
  std::string record(100, '\0');
  for (int i = 0; i < records; ++i) {
    const time_t at = first + i;
    for (size_t b = 0; b < record.size(); ++b)
      record[b] = static_cast<char>((i * 11 + b * 3) & 0xFF);
    PutWord(record, 8, static_cast<uint32_t>(at));
    PutWord(record, 12, 0);
    // Old offsets that no patch gives.
    PutWord(record, 28, 0xFFFFFFFF);
    PutWord(record, 32, 0xFFFFFFFF);
    f.history += record;
    if (i % every == phase) {
      std::tm t{};
      gmtime_r(&at, &t);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%02d-%02d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                    t.tm_hour, t.tm_min, t.tm_sec);
      const uint32_t offset = static_cast<uint32_t>(f.log.size());
      f.log += std::string(stamp) + " Session opened by A; Session end, duration 0\r\n";
      PutWord(record, 28, offset);
      PutWord(record, 32, offset);
    }
    f.patched += record;
  }
  f.history += "trailing";
  f.patched += "trailing";
  return f;
}

std::string PhaseLines(int phases) {
  const char* texts[] = {"\xFB Reading language file", "\xFB Reading log file",
                         "\xFB Analysing and writing history file"};
  std::string lines;
  // The table has three texts, so `phases` may be at most 3.
  for (int i = 0; i < phases; ++i) lines += Line(texts[i]);
  return lines;
}

std::string SummaryLines(int inLog, int inHistory, int matched) {
  return Line("\x0F " + std::to_string(inLog) + " records in log") +
         Line("\x0F " + std::to_string(inHistory) + " records in history") +
         Line("\x0F " + std::to_string(matched) + " records matched") + Line("\xF9 work complete");
}
