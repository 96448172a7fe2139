// brel-inspect's output: times and line texts as people read them, tables
// aligned for people or tab-separated for programs, JSON strings that keep a
// line's bytes, and standard output written through the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class OutputFormat { Text, Tsv, Json };

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970-01-01 00:00:00 on the log's
// own clock, with no time zone; negative times lie before 1970.
std::string FormatLogTime(int64_t seconds);

// A line's bytes for a table: backslash, tab, CR and LF as \\, \t, \r and \n,
// every other byte below 0x20 and 0x7F as \xHH, the rest as they are.
std::string EscapeLineText(std::string_view bytes);

// A line's bytes as the UTF-8 of a JSON string: each byte is the character
// U+0000-U+00FF of its value, so that the bytes can be had back exactly.
std::string ByteCharacters(std::string_view bytes);

// A text for a JSON string: the text itself when it is valid UTF-8 (a file
// name, a message that holds one), else ByteCharacters of it.
std::string JsonText(std::string_view text);

// A table column: its header, its alignment, and the text of its cell in a
// row.
struct TableColumn {
  std::string_view header;
  bool alignLeft;  // text columns; numbers align right
  std::function<std::string(size_t row)> cell;
};

// Columns of the common kinds: a number, a time as FormatLogTime shows it, a
// line's text escaped by EscapeLineText.
TableColumn NumberColumn(std::string_view header, std::function<int64_t(size_t row)> value);
TableColumn TimeColumn(std::string_view header, std::function<int64_t(size_t row)> seconds);
TableColumn LineColumn(std::string_view header, std::function<std::string(size_t row)> bytes);

// Writes a header row and `rowCount` rows. Text: columns aligned, two blanks
// apart, and after each row the lines that `afterRow` gives (when set; each
// ends with a line end). TSV: cells separated by tabs, nothing after the
// rows.
void WriteTable(OutputFormat format, const std::vector<TableColumn>& columns, size_t rowCount,
                const std::function<std::string(size_t row)>& afterRow = nullptr);

// Appends to standard output.
void WriteOut(std::string_view text);

// Writes out what standard output still holds; a failure ends the program
// with status 2 and a message that names standard output.
void FinishOutput();
