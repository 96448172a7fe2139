// The two platforms' command-line word rules.
#include "platform/command_words.h"

std::string FormCommandText(const std::vector<std::string_view>& arguments) {
  std::string text;
  for (std::string_view argument : arguments) {
    text += ' ';
    text += argument;
  }
  return text;
}

std::vector<std::string> SplitDosCommandWords(std::string_view commandText) {
  std::vector<std::string> words;
  size_t at = 0;
  while (true) {
    while (at < commandText.size() && IsWordSeparator(commandText[at])) ++at;
    if (at == commandText.size()) return words;
    size_t start = at;
    while (at < commandText.size() && !IsWordSeparator(commandText[at])) ++at;
    words.emplace_back(commandText.substr(start, at - start));
  }
}

// Two separators in a row make an empty word, which ends the list.
std::vector<std::string> SplitOs2CommandWords(std::string_view commandText) {
  std::string_view text = commandText.substr(0, commandText.find('\0'));
  std::vector<std::string> words;
  size_t at = 1;
  while (at < text.size()) {
    size_t start = at;
    while (at < text.size() && !IsWordSeparator(text[at])) ++at;
    if (at == start) break;
    words.emplace_back(text.substr(start, at - start));
    ++at;  // the one separator that ended the word
  }
  return words;
}
