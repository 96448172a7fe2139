// The language phase: the first phase of a run. Loads the language table and
// fetches the two opening markers and the two closing fragments.
#include "language/language_phase.h"

#include "language/language_table.h"
#include "platform/end_path.h"
#include "platform/platform.h"

LanguageTexts LoadLanguageTexts(const std::string& languageFileName) {
  CurrentFileName = languageFileName;
  if (LoadLanguageTable(languageFileName) < MinLanguageStrings) FailRun(ErrorBadLanguageFile);
  LanguageTexts texts;
  texts.openMarkerA = GetLanguagePrefix(2);
  texts.openMarkerB = GetLanguagePrefix(17);
  texts.closeFragmentA = GetLanguageString(467);
  texts.closeFragmentB = GetLanguageString(468);
  return texts;
}

LanguageTexts RunLanguagePhase(const std::string& languageFileName) {
  WriteConsoleLine("\xFB Reading language file");
  return LoadLanguageTexts(languageFileName);
}
