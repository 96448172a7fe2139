// Fuzz target: ConvertInteger over arbitrary short strings, against a
// byte-by-byte reading of its rule: value and error position must agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_failure.h"
#include "fuzz/integer_rule.h"
#include "logscan/timestamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ConvertedInteger got = ConvertInteger(text);
  ConvertedInteger rule = ConvertByTheRule(text);
  if (got.value != rule.value || got.errorPosition != rule.errorPosition) {
    FuzzFailure("\"" + std::string(text) + "\" gives " + std::to_string(got.value) + " at " +
                std::to_string(got.errorPosition) + ", rule gives " + std::to_string(rule.value) +
                " at " + std::to_string(rule.errorPosition));
  }
  return 0;
}
