// What a file given in one role looks like it is made for: a history given
// as the language file, or a language file given as the log or the history,
// passes a run's first checks, or fails them with a message about the wrong
// file. These looks tell the user which file to check. Also the read of a
// regular file's bytes that brel-inspect looks at again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Up to `count` bytes of the regular file `name` from `offset` on (fewer
// where it ends before), and its length; false where it is no regular file
// or cannot be opened. A FIFO is never opened: its bytes are the run's, and
// an open could wait. Read past the platform layer, which would note the
// file as one the run reads and then refuse it as the history.
bool ReadRegularFileBytes(const std::string& name, uint64_t offset, size_t count,
                          std::vector<char>& bytes, uint64_t& size);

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
