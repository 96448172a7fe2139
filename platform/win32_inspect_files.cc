// brel-inspect's own looks at files and writes, over Win32. Each call goes to
// the host directly, not through the read-only table, except the reads of
// ReadRegularFileBytes, which tests may point elsewhere. Names are UTF-8
// inside the program, UTF-16 to the host, as the Win32 layer hands them
// (HostNameOf).
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/inspect/inspect_files.h"
#include "platform/win32_host_calls.h"
#include "platform/win32_layer.h"

namespace {

// brel-inspect writes its output through the C library: its bytes go out
// unchanged, with no LF turned into CR LF.
const bool binaryOutput = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

// The host's words for its error `error`.
std::string ErrorText(DWORD error) {
  char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "error " + std::to_string(error);
  return std::string(text, length);
}

// Which file a handle is open on: the volume and the file's identifier on it
// (FileIdInfo; on NTFS the identifier's low half is the whole of it).
struct Identity {
  bool regular;
  uint64_t volume;
  uint64_t index;
};

Identity IdentityOf(HANDLE handle) {
  FILE_ID_INFO id;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    return {false, 0, 0};
  }
  // A handle Wine was handed at the start tells no attributes; it is a file.
  if (GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {false, 0, 0};
  }
  uint64_t index;
  std::memcpy(&index, id.FileId.Identifier, sizeof index);
  return {true, id.VolumeSerialNumber, index};
}

// The identity of the regular file `name` names, looked at without reading
// or writing it.
Identity IdentityOfName(const std::string& name) {
  HANDLE handle = CreateFileW(HostNameOf(name).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {false, 0, 0};
  const Identity identity = IdentityOf(handle);
  CloseHandle(handle);
  return identity;
}

// The same volume, or one of them 0, which Wine gives a handle the process
// was handed at its start (as the Win32 layer compares them).
bool SameVolume(uint64_t a, uint64_t b) {
  return a == b || a == 0 || b == 0;
}

bool SameFile(const Identity& a, const Identity& b) {
  return a.regular && b.regular && a.index == b.index && SameVolume(a.volume, b.volume);
}

HANDLE HandleOf(const OutputFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

}  // namespace

FileLook LookAtFile(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(HostNameOf(name).c_str(), GetFileExInfoStandard, &data)) return {};
  // A device name (NUL, CON) has attributes too, but opens no file on a disk.
  const bool regular =
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
      IdentityOfName(name).regular;
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return {true, regular, regular ? size : 0};
}

bool ReadRegularFileBytes(const std::string& name, uint64_t offset, size_t count,
                          std::vector<char>& bytes, uint64_t& size) {
  const FileLook look = LookAtFile(name);
  if (!look.regular) return false;
  size = look.size;
  HANDLE handle = Host.createFile(HostNameOf(name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bytes.resize(count);
  size_t done = 0;
  while (done < count) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    if (!Host.readFile(handle, bytes.data() + done, static_cast<DWORD>(count - done), &got, &at) ||
        got == 0) {
      break;
    }
    done += got;
  }
  Host.closeHandle(handle);
  bytes.resize(done);
  return true;
}

const std::string* NameOfStreamFile(StandardStream stream, const std::vector<std::string>& names) {
  const Identity written = IdentityOf(
      GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE));
  if (!written.regular) return nullptr;
  for (const std::string& name : names) {
    if (SameFile(IdentityOfName(name), written)) return &name;
  }
  return nullptr;
}

bool MoveStandardError(bool ontoOutput) {
  HANDLE elsewhere = ontoOutput
                         ? GetStdHandle(STD_OUTPUT_HANDLE)
                         : CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
  return elsewhere != INVALID_HANDLE_VALUE && elsewhere != nullptr &&
         SetStdHandle(STD_ERROR_HANDLE, elsewhere);
}

bool OpenOutputFile(const std::string& name, OutputFile& file, std::string& error) {
  HANDLE handle =
      CreateFileW(HostNameOf(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ErrorText(GetLastError());
    return false;
  }
  file.handle = reinterpret_cast<intptr_t>(handle);
  const Identity identity = IdentityOf(handle);
  file.regular = identity.regular;
  file.device = identity.volume;
  file.index = identity.index;
  return true;
}

bool NamesOutputFile(const OutputFile& file, const std::string& name) {
  const Identity named = IdentityOfName(name);
  return named.regular && file.regular && named.index == file.index &&
         SameVolume(named.volume, file.device);
}

bool FillOutputFile(OutputFile& file, std::string_view bytes, std::string& error) {
  HANDLE handle = HandleOf(file);
  if (file.regular && !SetEndOfFile(handle)) {
    error = ErrorText(GetLastError());
    return false;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      error = ErrorText(written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError());
      return false;
    }
    bytes.remove_prefix(written);
  }
  file.handle = -1;
  if (!CloseHandle(handle)) {
    error = ErrorText(GetLastError());
    return false;
  }
  return true;
}

void WriteToStandardError(std::span<const std::string_view> pieces) {
  // One write where the pieces fit the buffer, so that a line goes out whole.
  std::string line;
  for (std::string_view piece : pieces) line += piece;
  std::string_view rest = line;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(error, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    rest.remove_prefix(written);
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const int wide = static_cast<int>(std::wcslen(words[i]));
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, words[i], wide, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, words[i], wide, bytes.data(), length, nullptr, nullptr);
    arguments.push_back(std::move(bytes));
  }
  LocalFree(words);
  return arguments;
}
