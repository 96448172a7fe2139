// brel-inspect's output.
#include "inspect/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "inspect/end_report.h"

namespace {

// The errno of the first write to standard output that failed, or 0.
int outputError = 0;

// Days since 1970-01-01 to a proleptic Gregorian date, by eras of 400 years.
void CivilDate(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;  // days from 0000-03-01 to 1970-01-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
  day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

void AppendPadded(std::string& out, std::string_view cell, size_t width, bool alignLeft) {
  if (!alignLeft) out.append(width - cell.size(), ' ');
  out.append(cell);
  if (alignLeft) out.append(width - cell.size(), ' ');
}

}  // namespace

std::string FormatLogTime(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  int64_t year;
  unsigned month, day;
  CivilDate(days, year, month, day);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(year),
                month, day, static_cast<unsigned>(rest / 3600),
                static_cast<unsigned>(rest / 60 % 60), static_cast<unsigned>(rest % 60));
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
