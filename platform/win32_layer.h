// Internal to the Win32 layer (platform/win32_layer.cc): what it gives beside
// the services every host layer gives (platform/personality.h), for its tests
// and for brel-inspect's files over Win32.
#pragma once

#include <string>
#include <string_view>

#include "platform/end_path.h"
#include "platform/personality.h"

// The error number the personality reports for the Win32 error code `error`
// (GetLastError). The codes are the DOS error numbers; their classes:
//   FileNotFound      ERROR_FILE_NOT_FOUND
//   PathNotFound      ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_BAD_PATHNAME,
//                     ERROR_INVALID_DRIVE, ERROR_DIRECTORY, ERROR_BAD_NETPATH,
//                     ERROR_BAD_NET_NAME
//   NameTooLong       ERROR_FILENAME_EXCED_RANGE, also for a name with a part of more
//                     than 255 UTF-16 units, which the layer refuses itself
//   TooManyOpenFiles  ERROR_TOO_MANY_OPEN_FILES
//   AccessDenied      ERROR_ACCESS_DENIED, ERROR_INVALID_ACCESS, ERROR_CANT_ACCESS_FILE,
//                     ERROR_DELETE_PENDING, a directory
//   BadHandle         ERROR_INVALID_HANDLE
//   SharingViolation  ERROR_SHARING_VIOLATION
//   LockViolation     ERROR_LOCK_VIOLATION
//   ReadOnlyMedium    ERROR_WRITE_PROTECT
//   NoDevice          ERROR_NOT_READY, ERROR_DEV_NOT_EXIST, ERROR_BAD_UNIT
//   WriteIncomplete   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, or a write that took no bytes
//   BrokenPipe        ERROR_BROKEN_PIPE, ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED on a write
//   Other             anything else
ErrorNumber HostErrorNumber(unsigned long error);

// The command text of the command line `commandLine` (GetCommandLineW's):
// everything after the program's name, exactly as typed, in UTF-8. The name
// runs to the next quote when it begins with one, else to the first blank or
// tab.
std::string CommandTextOf(const wchar_t* commandLine);

// The bytes of console text as a console shows them: each UTF-8 sequence
// (a name) as its character, every other byte as the PC code page 437 shows
// it (the markers 0xFB, 0xF9 and 0x0F as a check mark, a bullet and a sun),
// but for the bell, backspace, tab, line feed and carriage return, which act.
std::wstring DisplayTextOf(std::string_view bytes);

// The name to hand the host for the file `name`, whose full path
// (GetFullPathNameW's: relative names, "." and ".." resolved, "/" made "\\")
// is `fullPath`. A full path of fewer than MAX_PATH units leaves `name` as
// it is; one of MAX_PATH or more, which the host refuses in the plain form,
// is given in the extended-length form that the limit does not bind:
// "\\?\C:\..." for a drive, "\\?\UNC\server\share\..." for a share. A full
// path in that form already, a device's ("\\.\"), or none at all, leaves
// `name` as it is.
std::wstring ExtendedLengthNameOf(std::wstring_view name, std::wstring_view fullPath);

// The UTF-16 name by which every open of the layer, and brel-inspect's own,
// hands the host the file the UTF-8 `name` names: ExtendedLengthNameOf of
// it and of its full path.
std::wstring HostNameOf(std::string_view name);
