// What a file given in one role looks like it is made for: a history given
// as the language file, or a language file given as the log or the history,
// passes a run's first checks, or fails them with a message about the wrong
// file. These looks tell the user which file to check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when the file `name` looks like a history: it begins with the bytes
// F1 00 and is 2 bytes plus a whole number of 100-byte records long (`size`
// is set to its length). False too where it is no regular file.
bool LooksLikeHistory(const std::string& name, uint64_t& size);

// True when the start of the file `name` (its first 65520 bytes) looks like
// a language file: text strings that NUL bytes end, at least one in 200
// bytes, no long run of NULs, and no other control byte but CR, LF, tab and
// 0x1A (`strings` is set to the strings seen). False too where it is no
// regular file.
bool LooksLikeLanguageFile(const std::string& name, uint64_t& strings);

// True when the first block of the regular file `name` (before any 0x1A,
// which ends a log for brel-2) holds two line feeds or more and no CR, so
// that brel-2, for which only CR ends a line, reads it as a few lines of
// which it examines 255 bytes each; `examined` and `lineFeeds` are set to
// the bytes looked at and the line feeds among them. False too where it is
// no regular file, which could not be read a second time.
bool LooksReadAsOneLine(const std::string& name, uint64_t& examined, uint64_t& lineFeeds);
