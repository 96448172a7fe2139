// Short strings: a byte string of at most 255 bytes with its length. Every
// line, language string, marker and fragment the tool handles is one; a longer
// value assigned to one keeps its first 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr size_t ShortStringCapacity = 255;

struct ShortString {
  uint8_t length = 0;               // number of bytes held, 0 to 255
  char bytes[ShortStringCapacity];  // only the first `length` bytes are meaningful
};

// Makes `target` hold the first 255 bytes of `value`.
inline void AssignShortString(ShortString& target, std::string_view value) {
  size_t n = value.size() < ShortStringCapacity ? value.size() : ShortStringCapacity;
  if (n > 0) std::memcpy(target.bytes, value.data(), n);
  target.length = static_cast<uint8_t>(n);
}

// The bytes held, as a view into the string itself.
inline std::string_view ShortStringView(const ShortString& s) {
  return {s.bytes, s.length};
}
