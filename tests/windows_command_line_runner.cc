// A Windows test helper: starts the program its first argument names with
// the command line a shell would hand it for the rest, the program's name
// and then each argument after one blank, exactly as given (no quotes
// added), and ends with the program's status. The Linux harness starts
// brellin.exe and brel-2.exe through it under Wine, whose own start of a
// program would quote an argument that holds a blank: so both programs see
// the command text a Linux run forms from the same arguments.
//
//   command_line_runner PROGRAM ARGUMENT...
//   command_line_runner --ctrl-c HOW LOCKED PROGRAM ARGUMENT...
//
// The second form sends the program a Ctrl-C as a console does, while the
// program waits for the exclusive lock the runner holds on the file LOCKED:
// the runner makes a console of its own, which the program shares, takes
// the lock and starts the program; once the program says on standard error
// that it waits, the runner has the console send Ctrl-C to each of its
// processes, as the Ctrl-C key does, lets the program be for a moment, then
// lets the lock go. The Ctrl-C goes to process group 0, which on Windows is
// every process of the console and under Wine the runner's group alone,
// and to the program's group (its process id; GenerateConsoleCtrlEvent).
// HOW is how the program starts:
//   shared      in the runner's process group
//   ignored     the same, with Ctrl-C ignored, which it inherits from the
//               runner (SetConsoleCtrlHandler(NULL, TRUE))
//   new-group   in a process group of its own (CREATE_NEW_PROCESS_GROUP,
//               which starts it with Ctrl-C ignored)
// The program's standard streams are the runner's, its standard error
// through a pipe that the runner reads and copies. The runner ends with 125
// where it could not do its part (no console, no lock, no Ctrl-C sent).
#include <windows.h>

#include <string>
#include <string_view>

namespace {

constexpr int RunnerFailed = 125;

// How long the program is let be after the Ctrl-C before the lock goes.
constexpr DWORD AfterTheEvent = 300;  // milliseconds

// What the program writes on standard error once it has waited for the lock
// a moment.
constexpr std::string_view WaitsForTheLock = "Waiting for ";

// Starts the program `arguments[0]` names with the command line of the
// `count` arguments, its standard streams given when `streams` is not null.
// False when the system cannot.
bool Start(wchar_t** arguments, int count, DWORD flags, const HANDLE* streams,
           PROCESS_INFORMATION& process) {
  std::wstring line = arguments[0];
  for (int i = 1; i < count; ++i) line += std::wstring(L" ") + arguments[i];
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  if (streams != nullptr) {
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = streams[0];
    start.hStdOutput = streams[1];
    start.hStdError = streams[2];
  }
  return CreateProcessW(arguments[0], line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &start, &process);
}

// Waits for the started program to end: its status.
int StatusOf(const PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}

// The runner outlives the Ctrl-C it sends its own process group.
BOOL WINAPI KeepRunning(DWORD) {
  return TRUE;
}

// Takes the exclusive lock on the whole of the file `name`: its handle, or
// INVALID_HANDLE_VALUE.
HANDLE LockWhole(const wchar_t* name) {
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED whole = {};
  if (file == INVALID_HANDLE_VALUE ||
      !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                  &whole)) {
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// The second form: `how`, the locked file's name, then the program and its
// arguments.
int RunWithCtrlC(std::wstring_view how, const wchar_t* locked, wchar_t** program, int count) {
  if (how != L"shared" && how != L"ignored" && how != L"new-group") return RunnerFailed;
  // The standard handles as the runner was given them, for the program:
  // the console takes the runner's own. What the program inherits is made
  // after the console, which starts a process of its own.
  HANDLE streams[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                       GetStdHandle(STD_ERROR_HANDLE)};
  FreeConsole();
  if (!AllocConsole() || !SetConsoleCtrlHandler(KeepRunning, TRUE) ||
      (how == L"ignored" && !SetConsoleCtrlHandler(nullptr, TRUE))) {
    return RunnerFailed;
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE errorRead, errorWrite;
  if (!CreatePipe(&errorRead, &errorWrite, &inherited, 0) ||
      !SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0)) {
    return RunnerFailed;
  }
  for (HANDLE stream : {streams[0], streams[1]}) {
    SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  const HANDLE given[3] = {streams[0], streams[1], errorWrite};
  HANDLE lock = LockWhole(locked);
  PROCESS_INFORMATION process = {};
  const DWORD group = how == L"new-group" ? CREATE_NEW_PROCESS_GROUP : 0;
  if (lock == INVALID_HANDLE_VALUE || !Start(program, count, group, given, process)) {
    return RunnerFailed;
  }
  CloseHandle(errorWrite);
  // The program's standard error, copied to the runner's, until the program
  // ends; the Ctrl-C goes once the program says it waits.
  std::string said;
  bool sent = false;
  char bytes[4096];
  DWORD got = 0;
  while (ReadFile(errorRead, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    DWORD written = 0;
    WriteFile(streams[2], bytes, got, &written, nullptr);
    said.append(bytes, got);
    if (!sent && said.find(WaitsForTheLock) != std::string::npos) {
      if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ||
          !GenerateConsoleCtrlEvent(CTRL_C_EVENT, process.dwProcessId)) {
        TerminateProcess(process.hProcess, RunnerFailed);
        return RunnerFailed;
      }
      sent = true;
      // A sleep, not a wait with a time limit: under Wine, with a date
      // faked by libfaketime, such a wait never ended.
      Sleep(AfterTheEvent);
      CloseHandle(lock);
    }
  }
  const int status = StatusOf(process);
  return sent ? status : RunnerFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 5 && std::wstring_view(argv[1]) == L"--ctrl-c") {
    return RunWithCtrlC(argv[2], argv[3], argv + 4, argc - 4);
  }
  if (argc < 2) return 126;
  PROCESS_INFORMATION process = {};
  if (!Start(argv + 1, argc - 1, 0, nullptr, process)) return 127;
  return StatusOf(process);
}
