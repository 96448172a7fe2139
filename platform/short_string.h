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

// Copies `count` bytes, at most 255, from `from` to `to` (the two do not
// overlap) in fixed-size moves, the last of which may overlap the one before.
// The line readers copy every line's text with it: for a memcpy whose size the
// compiler knows to be small it emits a string instruction that starts up
// several times slower than these moves.
inline void CopyShortBytes(char* to, const char* from, size_t count) {
  if (count >= 16) {
    for (size_t at = 0; at + 16 < count; at += 16) std::memcpy(to + at, from + at, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}

// Makes `target` hold the `count` bytes (at most 255) at `from`, where
// `readable` bytes from `from` on may be read. With 255 of them readable, a
// whole string's worth is copied in one fixed-size move, which costs less than
// a copy sized to the text; the bytes past `count` are not meaningful.
inline void AssignShortBytes(ShortString& target, const char* from, size_t count, size_t readable) {
  if (readable >= ShortStringCapacity) {
    std::memcpy(target.bytes, from, ShortStringCapacity);
  } else {
    CopyShortBytes(target.bytes, from, count);
  }
  target.length = static_cast<uint8_t>(count);
}

// Makes `target` hold the first 255 bytes of `value`.
inline void AssignShortString(ShortString& target, std::string_view value) {
  size_t n = value.size() < ShortStringCapacity ? value.size() : ShortStringCapacity;
  CopyShortBytes(target.bytes, value.data(), n);
  target.length = static_cast<uint8_t>(n);
}

// The bytes held, as a view into the string itself.
inline std::string_view ShortStringView(const ShortString& s) {
  return {s.bytes, s.length};
}
