// brel-inspect's --help laid out for an 80-column terminal.
#include "inspect/help_layout.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace {

// The characters of a UTF-8 text: every byte but a continuation byte.
std::size_t CountColumns(std::string_view text) {
  std::size_t columns = 0;
  for (unsigned char byte : text) {
    columns += (byte & 0xC0) != 0x80;
  }
  return columns;
}

// The byte position of column `column` in `text`, or its size if shorter.
std::size_t ColumnPosition(std::string_view text, std::size_t column) {
  std::size_t position = 0;
  for (std::size_t seen = 0; position < text.size(); ++position) {
    if ((static_cast<unsigned char>(text[position]) & 0xC0) != 0x80 && seen++ == column) {
      break;
    }
  }
  return position;
}

// Appends LINE to OUT, broken into lines that fit where it can be.
void WrapLine(std::string line, std::string& out) {
  // A table row goes on under its description; it is never broken inside
  // its name column.
  const std::size_t indent = line.starts_with("  ") ? HelpNameColumns : 0;
  while (CountColumns(line) > HelpColumns) {
    std::size_t cut = line.rfind(' ', ColumnPosition(line, HelpColumns));
    if (cut == std::string::npos || cut <= indent) {
      cut = line.find(' ', ColumnPosition(line, HelpColumns));  // a word too long: kept whole
    }
    std::size_t next = cut == std::string::npos ? cut : line.find_first_not_of(' ', cut);
    if (next == std::string::npos) {
      break;
    }
    out.append(line, 0, line.find_last_not_of(' ', cut) + 1).append("\n");
    line = std::string(indent, ' ') + line.substr(next);
  }
  out.append(line);
}

// Gives APP and every subcommand under it FORMATTER.
void SetFormatter(CLI::App& app, const std::shared_ptr<CLI::FormatterBase>& formatter) {
  app.formatter(formatter);
  for (CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) {
    SetFormatter(*subcommand, formatter);
  }
}

}  // namespace

std::string WrapHelpText(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    WrapLine(std::string(text.substr(0, end)), out);
    if (end == std::string_view::npos) {
      break;
    }
    out.push_back('\n');
    text.remove_prefix(end + 1);
  }
  return out;
}

void LayOutHelp(CLI::App& app) {
  auto standard = std::make_shared<CLI::Formatter>();
  standard->column_width(HelpNameColumns);
  SetFormatter(app,
               std::make_shared<CLI::FormatterLambda>(
                   [standard](const CLI::App* command, std::string name, CLI::AppFormatMode mode) {
                     return WrapHelpText(standard->make_help(command, std::move(name), mode));
                   }));
}
