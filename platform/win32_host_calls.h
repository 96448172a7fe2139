// The Win32 host calls the Win32 layer (platform/win32_layer.cc) makes, as one
// table of function pointers. The layer never calls these host routines
// directly, so a test can point the table elsewhere: a file that fails its
// n-th call, a clock of its own, the console event handler called as the
// system calls it. Only the Win32 layer, brel-inspect's files over Win32 and
// their tests include this.
#pragma once

#include <windows.h>

#include <cstddef>

struct HostCalls {
  // CreateFileW, always with OPEN_EXISTING: the layer never asks to create.
  HANDLE(WINAPI* createFile)
  (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE model);
  BOOL(WINAPI* readFile)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at);
  BOOL(WINAPI* writeFile)
  (HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED at);
  BOOL(WINAPI* setFilePointer)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER moved, DWORD method);
  BOOL(WINAPI* fileInformation)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  // GetFileInformationByHandleEx, for the file's identity (FileIdInfo).
  BOOL(WINAPI* fileInformationOfClass)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size);
  DWORD(WINAPI* fileType)(HANDLE file);
  BOOL(WINAPI* closeHandle)(HANDLE file);
  // LockFileEx, on the whole file; the layer only ever asks it not to wait.
  BOOL(WINAPI* lockFile)
  (HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at);
  BOOL(WINAPI* unlockFile)(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at);
  BOOL(WINAPI* flushFile)(HANDLE file);
  VOID(WINAPI* sleep)(DWORD milliseconds);
  VOID(WINAPI* localTime)(LPSYSTEMTIME now);
  // SetConsoleCtrlHandler: the layer adds its console event handler once, at
  // the start; it never calls it without a handler, which would undo a
  // Ctrl-C ignored at start.
  BOOL(WINAPI* setConsoleCtrlHandler)(PHANDLER_ROUTINE handler, BOOL add);
  void* (*malloc)(size_t size);
  void (*free)(void* block);
};

// The table in use; starts out holding the real host routines.
extern HostCalls Host;

// The real host routines, for a test to restore or to wrap.
extern const HostCalls RealHostCalls;
