// Fuzz target: the language table over arbitrary file bytes. The table's
// count and every string it hands out, whole and cut before its first "%",
// must agree with a plain byte-by-byte reading of the rule below; reads
// outside the table's blocks are caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_failure.h"
#include "language/language_table.h"
#include "tests/memory_host.h"

namespace {

// The rule, read byte by byte: only positions 0 to size-3 are examined; each
// NUL there ends a string, and the next string starts after it. String 1
// starts at 0. Whatever follows the last NUL examined is no string.
struct ReferenceTable {
  std::string text;
  std::vector<size_t> starts;  // starts[k-1]: where string k starts

  explicit ReferenceTable(const std::string& bytes) : text(bytes) {
    starts.push_back(0);
    size_t examined = bytes.size() >= 3 ? bytes.size() - 2 : 0;
    for (size_t i = 0; i < examined; ++i) {
      if (bytes[i] == '\0') starts.push_back(i + 1);
    }
  }

  uint32_t Count() const { return static_cast<uint32_t>(starts.size() - 1); }

  // String k: from its start to the next NUL, at most 255 bytes; empty for 0
  // and above the count.
  std::string String(uint32_t k) const {
    std::string s;
    if (k == 0 || k > Count()) return s;
    for (size_t i = starts[k - 1]; text[i] != '\0' && s.size() < 255; ++i) s += text[i];
    return s;
  }

  std::string Prefix(uint32_t k) const {
    std::string s = String(k);
    size_t percent = s.find('%');
    return percent == std::string::npos ? s : s.substr(0, percent);
  }
};

std::string Shown(const ShortString& s) {
  return std::string(ShortStringView(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallMemoryHost();
  MemoryFile& file =
      AddMemoryFile("FUZZ.LNG", std::string_view(reinterpret_cast<const char*>(data), size));
  // Reads come in small parts and are now and then interrupted; the layer's
  // exact read must still deliver the whole file.
  file.transferLimit = 1 + size % 997;
  file.interruptEvery = 3;

  const ReferenceTable reference(file.bytes);
  const uint32_t count = LoadLanguageTable(file.name);
  if (count != reference.Count()) {
    FuzzFailure("count " + std::to_string(count) + ", rule gives " +
                std::to_string(reference.Count()));
  }
  for (uint32_t k = 0; k <= count + 2; ++k) {
    if (Shown(GetLanguageString(k)) != reference.String(k)) {
      FuzzFailure("string " + std::to_string(k) + " differs from the rule");
    }
    if (Shown(GetLanguagePrefix(k)) != reference.Prefix(k)) {
      FuzzFailure("prefix of string " + std::to_string(k) + " differs from the rule");
    }
  }
  if (MemoryHostSoFar().misused) FuzzFailure("the language file was opened to write");
  return 0;
}
