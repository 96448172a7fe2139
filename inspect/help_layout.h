// brel-inspect's --help laid out for an 80-column terminal: CLI11 writes each
// entry as a name column and a description on one line, however long; here
// the long lines are wrapped under their description.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

// The columns every line of --help fits in, and the width of its name
// column, where a table row's description begins.
constexpr std::size_t HelpColumns = 80;
constexpr std::size_t HelpNameColumns = 30;

// TEXT with each line wider than HelpColumns broken at blanks into lines that
// fit: a table row (a line that begins with two blanks) goes on under its
// description column, any other line at column 0. A word too long for the
// room it has stays whole. Columns count characters of UTF-8, not bytes.
std::string WrapHelpText(std::string_view text);

// Gives APP and every subcommand under it, wherever it was added, the layout
// above. Call it once the last subcommand is added, before parsing.
void LayOutHelp(CLI::App& app);
