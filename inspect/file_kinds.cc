// What a file looks like it is made for.
#include "inspect/file_kinds.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "history/history_record.h"
#include "logscan/line_buffer.h"
#include "platform/host_calls.h"

namespace {

// The longest run of NUL bytes a language file's start may hold.
constexpr size_t MaxNulRun = 16;

// The first `count` bytes of the regular file `name` (fewer where it is
// shorter), and its length; false where it is no regular file or cannot be
// read. A FIFO is never opened: its bytes are the run's, and an open could
// wait. Read past the platform layer, which would note the file as one this
// run reads and then refuse it as the history.
bool ReadStart(const std::string& name, std::vector<char>& bytes, size_t count, uint64_t& size) {
  struct stat status;
  if (Host.stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<uint64_t>(status.st_size);
  const int handle = Host.open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) return false;
  bytes.resize(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = Host.read(handle, bytes.data() + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  Host.close(handle);
  bytes.resize(done);
  return true;
}

}  // namespace

bool LooksLikeHistory(const std::string& name, uint64_t& size) {
  std::vector<char> start;
  if (!ReadStart(name, start, 2, size)) return false;
  return start.size() == 2 && static_cast<unsigned char>(start[0]) == 0xF1 && start[1] == 0 &&
         size >= 2 + HistoryRecordSize && (size - 2) % HistoryRecordSize == 0;
}

bool LooksLikeLanguageFile(const std::string& name, uint64_t& strings) {
  std::vector<char> start;
  uint64_t size = 0;
  if (!ReadStart(name, start, LogBufferSize, size) || start.empty()) return false;
  // Strings end in one NUL each (an empty one now and then); a log padded
  // or cut out with NULs (a sparse file) has long runs of them instead.
  strings = 0;
  size_t nulRun = 0;
  for (size_t i = 0; i < start.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(start[i]);
    if (b == 0) {
      if (++nulRun > MaxNulRun) return false;
      if (nulRun == 1 && i > 0) ++strings;
      continue;
    }
    nulRun = 0;
    if (b < 0x20 && b != '\r' && b != '\n' && b != '\t' && b != 0x1A) return false;
  }
  return strings >= 2 && strings * 200 >= start.size();
}
