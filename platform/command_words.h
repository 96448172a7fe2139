// The two platforms' command-line word rules, as plain functions of a command
// text, so that brel-inspect can cut a text as either program would; each
// program's SplitCommandWords is the rule of its own platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True for a byte that separates command-line words: 0x00 to 0x20, compared as
// an unsigned byte.
inline bool IsWordSeparator(char byte) {
  return static_cast<unsigned char>(byte) <= 0x20;
}

// The text the platform's shell would hand over for these arguments: one
// blank before each argument, so empty when there are none.
std::string FormCommandText(const std::vector<std::string_view>& arguments);

// brellin's rule (the DOS command tail): a word is a maximal run of bytes
// above 0x20; the whole text is examined.
std::vector<std::string> SplitDosCommandWords(std::string_view commandText);

// brel-2's rule (the OS/2 argument string): the text ends at its first NUL,
// its first byte is skipped, a single byte 0x00-0x20 ends a word, and the
// first empty word ends the list.
std::vector<std::string> SplitOs2CommandWords(std::string_view commandText);
