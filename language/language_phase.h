// The language phase: loads the language file and fetches the four texts that
// recognise opening and closing lines in the log.
#pragma once

#include <string>

#include "platform/short_string.h"

struct LanguageTexts {
  ShortString openMarkerA;     // string 2 cut before its first "%"
  ShortString openMarkerB;     // string 17 cut before its first "%"
  ShortString closeFragmentA;  // string 467
  ShortString closeFragmentB;  // string 468
};

// Names the file in CurrentFileName, loads the table and returns the four
// texts; ends the run with 8 when the file holds fewer than 468 strings.
// Writes nothing.
LanguageTexts LoadLanguageTexts(const std::string& languageFileName);

// The language phase of a run: writes the phase line, then LoadLanguageTexts.
LanguageTexts RunLanguagePhase(const std::string& languageFileName);
