// What a file looks like it is made for.
#include "inspect/file_kinds.h"

#include <algorithm>
#include <vector>

#include "history/history_record.h"
#include "logscan/line_buffer.h"
#include "platform/inspect/inspect_files.h"

namespace {

// The longest run of NUL bytes a language file's start may hold.
constexpr size_t MaxNulRun = 16;

}  // namespace

bool LooksLikeHistory(const std::string& name, uint64_t& size) {
  std::vector<char> start;
  if (!ReadRegularFileBytes(name, 0, 2, start, size)) return false;
  return start.size() == 2 && static_cast<unsigned char>(start[0]) == 0xF1 && start[1] == 0 &&
         size >= 2 + HistoryRecordSize && (size - 2) % HistoryRecordSize == 0;
}

bool LooksLikeLanguageFile(const std::string& name, uint64_t& strings) {
  std::vector<char> start;
  uint64_t size = 0;
  if (!ReadRegularFileBytes(name, 0, LogBufferSize, start, size) || start.empty()) {
    return false;
  }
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

bool LooksReadAsOneLine(const std::string& name, uint64_t& examined, uint64_t& lineFeeds) {
  std::vector<char> block;
  uint64_t size;
  if (!ReadRegularFileBytes(name, 0, LogBufferSize, block, size)) return false;
  const auto end = std::find(block.begin(), block.end(), '\x1A');
  examined = static_cast<uint64_t>(end - block.begin());
  lineFeeds = static_cast<uint64_t>(std::count(block.begin(), end, '\n'));
  return lineFeeds >= 2 && std::find(block.begin(), end, '\r') == end;
}
