// The host-call table over Win32: the real host routines, and the table in
// use, which starts out as a copy of them.
#include "platform/win32_host_calls.h"

#include <cstdlib>

extern constexpr HostCalls RealHostCalls = {
    CreateFileW,
    ReadFile,
    WriteFile,
    SetFilePointerEx,
    GetFileInformationByHandle,
    GetFileInformationByHandleEx,
    GetFileType,
    CloseHandle,
    LockFileEx,
    UnlockFileEx,
    FlushFileBuffers,
    Sleep,
    GetLocalTime,
    SetConsoleCtrlHandler,
    std::malloc,
    std::free,
};

HostCalls Host = RealHostCalls;
