// brel-inspect's output.
#include "inspect/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "inspect/calendar_date.h"
#include "inspect/end_report.h"

namespace {

// The errno of the first write to standard output that failed, or 0.
int outputError = 0;

void AppendPadded(std::string& out, std::string_view cell, size_t width, bool alignLeft) {
  if (!alignLeft) out.append(width - cell.size(), ' ');
  out.append(cell);
  if (alignLeft) out.append(width - cell.size(), ' ');
}

}  // namespace

std::string FormatLogTime(int64_t seconds) {
  const CalendarDate date = CalendarDateOfTime(seconds);
  const int64_t rest = seconds - (seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0)) * 86400;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%02u", date.year, date.month, date.day,
                static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                static_cast<unsigned>(rest % 60));
  return text;
}

std::string EscapeLineText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string ByteCharacters(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | byte >> 6);
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

namespace {

// True when `text` is valid UTF-8: no overlong form, no surrogate, nothing
// past U+10FFFF.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t low = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string JsonText(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : ByteCharacters(text);
}

TableColumn NumberColumn(std::string_view header, std::function<int64_t(size_t row)> value) {
  return {header, false, [value](size_t row) { return std::to_string(value(row)); }};
}

TableColumn TimeColumn(std::string_view header, std::function<int64_t(size_t row)> seconds) {
  return {header, true, [seconds](size_t row) { return FormatLogTime(seconds(row)); }};
}

TableColumn LineColumn(std::string_view header, std::function<std::string(size_t row)> bytes) {
  return {header, true, [bytes](size_t row) { return EscapeLineText(bytes(row)); }};
}

void WriteTable(OutputFormat format, const std::vector<TableColumn>& columns, size_t rowCount,
                const std::function<std::string(size_t row)>& afterRow) {
  std::string line;
  if (format == OutputFormat::Tsv) {
    for (size_t c = 0; c < columns.size(); ++c) {
      line.append(c == 0 ? "" : "\t").append(columns[c].header);
    }
    WriteOut(line + "\n");
    for (size_t r = 0; r < rowCount; ++r) {
      line.clear();
      for (size_t c = 0; c < columns.size(); ++c) {
        line.append(c == 0 ? "" : "\t").append(columns[c].cell(r));
      }
      WriteOut(line + "\n");
    }
    return;
  }
  // Text: a first pass finds each column's width.
  std::vector<size_t> widths;
  for (const TableColumn& column : columns) widths.push_back(column.header.size());
  for (size_t r = 0; r < rowCount; ++r) {
    for (size_t c = 0; c < columns.size(); ++c) {
      widths[c] = std::max(widths[c], columns[c].cell(r).size());
    }
  }
  auto writeRow = [&](const std::vector<std::string>& cells) {
    line.clear();
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += "  ";
      AppendPadded(line, cells[c], widths[c], columns[c].alignLeft);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    WriteOut(line + "\n");
  };
  std::vector<std::string> cells;
  for (const TableColumn& column : columns) cells.emplace_back(column.header);
  writeRow(cells);
  for (size_t r = 0; r < rowCount; ++r) {
    for (size_t c = 0; c < columns.size(); ++c) cells[c] = columns[c].cell(r);
    writeRow(cells);
    if (afterRow) WriteOut(afterRow(r));
  }
}

void WriteOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) < text.size() && outputError == 0) {
    outputError = errno != 0 ? errno : EIO;
  }
}

void FinishOutput() {
  if (std::fflush(stdout) != 0 && outputError == 0) outputError = errno != 0 ? errno : EIO;
  if (outputError != 0) EndWithTrouble("standard output", std::strerror(outputError));
}
