// A Windows test helper: starts the program its first argument names with
// the command line a shell would hand it for the rest, the program's name
// and then each argument after one blank, exactly as given (no quotes
// added), and ends with the program's status. The Linux harness starts
// brellin.exe and brel-2.exe through it under Wine, whose own start of a
// program would quote an argument that holds a blank: so both programs see
// the command text a Linux run forms from the same arguments.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 126;
  std::wstring line = argv[1];
  for (int i = 2; i < argc; ++i) line += std::wstring(L" ") + argv[i];
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &process)) {
    return 127;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
