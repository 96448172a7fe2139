// The language string table: the language file loaded whole, with the start
// of every NUL-ended string indexed, and strings handed out by number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/short_string.h"

// Fewer strings than this make the language file unusable.
constexpr uint32_t MinLanguageStrings = 468;

// Releases any table held, then loads and indexes the named file. Only
// positions 0 to size-3 are examined for NULs; the last two bytes never end a
// string. Returns the number of strings indexed (0: the table is empty). Open,
// size, read and close failures end the run.
uint32_t LoadLanguageTable(const std::string& fileName);

// Frees the text and the index; the table is empty afterwards.
void ReleaseLanguageTable();

// String `number` (from 1), cut to 255 bytes; empty above the string count
// and for 0.
ShortString GetLanguageString(uint32_t number);

// GetLanguageString(number) cut before its first "%" byte.
ShortString GetLanguagePrefix(uint32_t number);
