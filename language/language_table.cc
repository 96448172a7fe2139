// The language string table: reads the language file whole into one block,
// indexes the start of every NUL-ended string and hands strings out by number.
#include "language/language_table.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// The file's bytes exactly as read; null while the table is empty.
char* LanguageText = nullptr;

// The file's size in bytes.
uint32_t LanguageTextSize = 0;

// StringCount+1 positions: entry k-1 is where string k starts (entry 0 is 0,
// entry k the position just after the k-th NUL); null while the table is
// empty. The last entry is never read.
uint32_t* StartOffsets = nullptr;

// The number of strings indexed.
uint32_t StringCount = 0;

// The largest file whose positions fit in 32 bits; a larger one is not read.
constexpr uint64_t LargestLanguageFile = 0xFFFFFFFFu;

// The number of bytes examined for NULs: positions 0 to size-3. The last two
// bytes of the file never end a string.
uint32_t ScannedLength() {
  return LanguageTextSize < 3 ? 0 : LanguageTextSize - 2;
}

// The first NUL in [p, end), or null when there is none.
const char* NextNul(const char* p, const char* end) {
  if (p == end) return nullptr;
  return static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
}

}  // namespace

uint32_t LoadLanguageTable(const std::string& fileName) {
  ReleaseLanguageTable();
  PlatformFile file;
  BindFile(file, fileName);
  OpenShared(file);
  const uint64_t size = FileSize(file);
  // A file of 4 GiB or more gives no strings; it is not read.
  if (size <= LargestLanguageFile) {
    LanguageTextSize = static_cast<uint32_t>(size);
    LanguageText = static_cast<char*>(GetMemoryBlock(LanguageTextSize));
    ReadExact(file, LanguageText, LanguageTextSize);

    // One pass counts the NULs to size the index exactly, a second fills it.
    const char* const end = LanguageText + ScannedLength();
    uint32_t count = 0;
    for (const char* p = LanguageText; (p = NextNul(p, end)) != nullptr; ++p) ++count;
    StringCount = count;
    StartOffsets =
        static_cast<uint32_t*>(GetMemoryBlock((static_cast<size_t>(count) + 1) * sizeof(uint32_t)));
    StartOffsets[0] = 0;
    uint32_t k = 0;
    for (const char* p = LanguageText; (p = NextNul(p, end)) != nullptr;) {
      ++p;
      StartOffsets[++k] = static_cast<uint32_t>(p - LanguageText);
    }
  }
  CloseFile(file);
  if (StringCount == 0) ReleaseLanguageTable();
  return StringCount;
}

void ReleaseLanguageTable() {
  if (LanguageText != nullptr) ReleaseMemoryBlock(LanguageText);
  if (StartOffsets != nullptr) ReleaseMemoryBlock(StartOffsets);
  LanguageText = nullptr;
  StartOffsets = nullptr;
  LanguageTextSize = 0;
  StringCount = 0;
}

ShortString GetLanguageString(uint32_t number) {
  ShortString result{};
  if (number == 0 || number > StringCount) return result;
  const uint32_t start = StartOffsets[number - 1];
  // String k's NUL lies in the scanned part, so the search never leaves the
  // block; only the first 255 bytes are wanted.
  const size_t room = ScannedLength() - start;
  const size_t window = room < ShortStringCapacity ? room : ShortStringCapacity;
  const char* const first = LanguageText + start;
  const char* const nul = static_cast<const char*>(std::memchr(first, 0, window));
  AssignShortString(result, {first, nul != nullptr ? static_cast<size_t>(nul - first) : window});
  return result;
}

ShortString GetLanguagePrefix(uint32_t number) {
  ShortString result = GetLanguageString(number);
  const void* percent = std::memchr(result.bytes, '%', result.length);
  if (percent != nullptr) {
    result.length = static_cast<uint8_t>(static_cast<const char*>(percent) - result.bytes);
  }
  return result;
}
