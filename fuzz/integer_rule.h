// The integer conversion rule of log timestamps, read byte by byte, for the
// fuzz targets to compare the conversion with.
#pragma once

#include <cstdint>
#include <string_view>

#include "logscan/timestamp.h"

// Leading blanks (0x20 only), an optional "+" or "-", then either "$" and
// hexadecimal digits or decimal digits, at least one, to the end of the text.
// A hexadecimal digit may not push a set bit out of 32 bits; a decimal value
// must fit the signed 32-bit range (-2147483648 with a minus sign). On
// failure the value is 0 and the position is that of the byte where the
// reading stopped, 1-based, the length plus 1 past the end.
inline ConvertedInteger ConvertByTheRule(std::string_view text) {
  size_t i = 0;
  auto failAt = [](size_t index) { return ConvertedInteger{0, static_cast<uint16_t>(index + 1)}; };
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return failAt(i);
  bool minus = false;
  if (text[i] == '+' || text[i] == '-') {
    minus = text[i] == '-';
    if (++i == text.size()) return failAt(i);
  }
  int64_t value = 0;
  if (text[i] == '$') {
    if (++i == text.size()) return failAt(i);
    for (; i < text.size(); ++i) {
      char c = text[i];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
      if (digit < 0) return failAt(i);
      if (value > 0x0FFFFFFF) return failAt(i);
      value = value * 16 + digit;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    return {static_cast<int32_t>(minus ? 0u - bits : bits), 0};
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return failAt(i);
    value = value * 10 + (text[i] - '0');
    if (value > (minus ? 2147483648ll : 2147483647ll)) return failAt(i);
  }
  return {static_cast<int32_t>(minus ? -value : value), 0};
}
