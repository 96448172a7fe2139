// brel-inspect's own looks at files and writes, over POSIX. Each call goes to
// the host directly, not through the read-only table, except the reads of
// ReadRegularFileBytes, which tests may point elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/inspect/inspect_files.h"
#include "platform/posix_host_calls.h"

namespace {

// The file a status describes, to compare with another's.
bool SameFile(const struct stat& a, const struct stat& b) {
  // An inode number is unique only within its file system, so the device must match too; two hard
  // links to one file then compare equal.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name among `names` that leads to the file `status` describes.
const std::string* NameOfFile(const struct stat& status, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    struct stat named;
    // stat follows symbolic links, so a link to the file matches as well. A name that cannot be
    // looked at is passed over, and the result points into the caller's vector.
    if (stat(name.c_str(), &named) == 0 && SameFile(named, status)) return &name;
  }
  return nullptr;
}

}  // namespace

FileLook LookAtFile(const std::string& name) {
  struct stat status;
  if (Host.stat(name.c_str(), &status) != 0) return {};
  const bool regular = S_ISREG(status.st_mode);
  // st_size is meaningful here only for a regular file, so anything else reports 0.
  return {true, regular, regular ? static_cast<uint64_t>(status.st_size) : 0};
}

bool ReadRegularFileBytes(const std::string& name, uint64_t offset, size_t count,
                          std::vector<char>& bytes, uint64_t& size) {
  const FileLook look = LookAtFile(name);
  // Refused before the open, because opening a FIFO for reading would wait for a writer.
  if (!look.regular) return false;
  size = look.size;
  const int handle = Host.open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) return false;
  // Sized for the whole request, then cut to what arrived: asking for 100 bytes at offset 0 of a
  // 5-byte file reads 5, then 0, and leaves 5.
  bytes.resize(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t got =
        Host.pread(handle, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  Host.close(handle);
  bytes.resize(done);
  return true;
}

const std::string* NameOfStreamFile(StandardStream stream, const std::vector<std::string>& names) {
  struct stat status;
  const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  return NameOfFile(status, names);
}

bool MoveStandardError(bool ontoOutput) {
  const int elsewhere = ontoOutput ? STDOUT_FILENO : open("/dev/null", O_WRONLY | O_CLOEXEC);
  return elsewhere >= 0 && dup2(elsewhere, STDERR_FILENO) >= 0;
}

bool OpenOutputFile(const std::string& name, OutputFile& file, std::string& error) {
  // Without O_TRUNC an existing file keeps its bytes until FillOutputFile, so NamesOutputFile can
  // first compare it with other names.
  file.handle = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  struct stat status;
  if (file.handle < 0 || fstat(file.handle, &status) != 0) {
    error = std::strerror(errno);
    return false;
  }
  file.regular = S_ISREG(status.st_mode);
  file.device = static_cast<uint64_t>(status.st_dev);
  file.index = static_cast<uint64_t>(status.st_ino);
  return true;
}

bool NamesOutputFile(const OutputFile& file, const std::string& name) {
  struct stat named;
  return stat(name.c_str(), &named) == 0 && static_cast<uint64_t>(named.st_dev) == file.device &&
         static_cast<uint64_t>(named.st_ino) == file.index;
}

bool FillOutputFile(OutputFile& file, std::string_view bytes, std::string& error) {
  // Only a regular file is cut to nothing; ftruncate fails on a pipe or a terminal.
  if (file.regular && ftruncate(file.handle, 0) != 0) {
    error = std::strerror(errno);
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = write(file.handle, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a full medium is reported instead of a stale
      // error.
      error = std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  const int handle = file.handle;
  // Cleared before the close, so the handle is not kept whatever close returns; close can still
  // report a delayed write error.
  file.handle = -1;
  if (close(handle) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void WriteToStandardError(std::span<const std::string_view> pieces) {
  // At most a line's few pieces at a time; a write that takes part of them
  // goes on from where it stopped.
  constexpr size_t MostParts = 16;
  // `next` is the first piece not fully written and `skip` the bytes of it already out.
  size_t next = 0, skip = 0;
  while (next < pieces.size()) {
    iovec parts[MostParts];
    size_t count = 0;
    for (size_t i = next; i < pieces.size() && count < MostParts; ++i, ++count) {
      const std::string_view piece = pieces[i].substr(i == next ? skip : 0);
      parts[count] = {const_cast<char*>(piece.data()), piece.size()};
    }
    ssize_t written = writev(STDERR_FILENO, parts, static_cast<int>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // Takes the written bytes off piece by piece. With "abc" and "defg" and 5 written, "abc" uses
    // 3, the other 2 become `skip`, and the next writev starts at "fg". An empty piece has nothing
    // left and is stepped over.
    while (next < pieces.size()) {
      const size_t left = pieces[next].size() - skip;
      if (static_cast<size_t>(written) < left) {
        skip += static_cast<size_t>(written);
        break;
      }
      written -= static_cast<ssize_t>(left);
      ++next;
      skip = 0;
    }
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The range stops before argv's closing null pointer, from which no string can be built.
  return {argv, argv + argc};
}
