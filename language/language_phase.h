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

// Writes the phase line, loads the table and returns the four texts; ends the
// run with 8 when the file holds fewer than 468 strings.
LanguageTexts RunLanguagePhase(const std::string& languageFileName);
