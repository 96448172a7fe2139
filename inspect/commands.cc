// brel-inspect's four subcommands.
#include "inspect/commands.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/history_match.h"
#include "inspect/dry_run.h"
#include "inspect/history_diff.h"
#include "inspect/history_file.h"
#include "inspect/log_scan.h"
#include "language/language_phase.h"

namespace {

// The texts of the lines at a log record's two offsets. A record with no
// opening line before it has open offset 0: the log's first line.
struct SpanLines {
  std::string open;
  std::string close;
};

using Json = nlohmann::ordered_json;

// Writes {"KEY": [ELEMENT, ...] then `rest` and "}", one element a line.
// Elements are made one at a time, so that a large file does not take its
// whole document in memory.
template <typename Element>
void WriteJsonList(std::string_view key, size_t count, const Element& element,
                   std::string_view head = "", std::string_view rest = "") {
  WriteOut("{");
  WriteOut(head);
  WriteOut(Json(key).dump() + ":[");
  for (size_t i = 0; i < count; ++i) {
    WriteOut(i == 0 ? "\n" : ",\n");
    WriteOut(element(i).dump());
  }
  WriteOut("]");
  WriteOut(rest);
  WriteOut("}\n");
}

std::string Number(int64_t value) {
  return std::to_string(value);
}

std::string EndTime(EpochSeconds start, int32_t duration) {
  return FormatLogTime(WrappingSum(start, duration));
}

std::string YesNo(bool value) {
  return value ? "yes" : "no";
}

// The texts, `separator` between each two.
std::string Join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += separator;
    joined += text;
  }
  return joined;
}

std::string CountLine(int32_t count, std::string_view text) {
  return std::to_string(count) + std::string(text) + "\n";
}

}  // namespace

int RunHistoryCommand(const InspectCommand& command) {
  HistoryReader reader;
  OpenHistoryReader(reader, command.files[0]);
  CheckHistoryReaderSignature(reader);
  std::vector<HistoryFields> records;
  while (const uint8_t* bytes = NextHistoryRecord(reader))
    records.push_back(ReadHistoryFields(bytes));
  size_t trailing;
  HistoryTrailingBytes(reader, trailing);
  CloseHistoryReader(reader);

  if (command.format == OutputFormat::Json) {
    WriteJsonList(
        "records", records.size(),
        [&](size_t k) {
          const HistoryFields& r = records[k];
          return Json{{"index", k},
                      {"start", r.start},
                      {"duration", r.duration},
                      {"open_offset", r.openOffset},
                      {"close_offset", r.closeOffset}};
        },
        "", ",\"trailing_bytes\":" + std::to_string(trailing));
    return 0;
  }
  WriteTable(command.format,
             {{"index", false},
              {"start", true},
              {"duration", false},
              {"end", true},
              {"open_offset", false},
              {"close_offset", false}},
             records.size(), [&](size_t k, size_t column) {
               const HistoryFields& r = records[k];
               switch (column) {
                 case 0:
                   return Number(static_cast<int64_t>(k));
                 case 1:
                   return FormatLogTime(r.start);
                 case 2:
                   return Number(r.duration);
                 case 3:
                   return EndTime(r.start, r.duration);
                 case 4:
                   return Number(r.openOffset);
                 default:
                   return Number(r.closeOffset);
               }
             });
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(std::to_string(records.size()) + " records, " + std::to_string(trailing) +
             " trailing bytes\n");
  }
  return 0;
}

int RunSpansCommand(const InspectCommand& command) {
  if (command.lines) RequireLogReadTwice(command.files[0]);
  const LanguageTexts texts = LoadLanguageTexts(command.files[1]);
  const LogRecordList list = ScanLogAs(command.reader, command.files[0], texts);
  std::vector<LogRecord> records;
  for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    records.push_back(LogCursorRecord(c));
  }
  // With --lines, the texts of the lines at each record's two offsets.
  std::vector<SpanLines> lines;
  if (command.lines) {
    std::vector<uint64_t> offsets;
    for (const LogRecord& r : records) {
      offsets.push_back(r.openOffset);
      offsets.push_back(r.closeOffset);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    const std::vector<std::string> lineTexts =
        ReadLogLinesAt(command.reader, command.files[0], offsets);
    auto textAt = [&](uint32_t offset) {
      return lineTexts[std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin()];
    };
    for (const LogRecord& r : records)
      lines.push_back({textAt(r.openOffset), textAt(r.closeOffset)});
  }

  if (command.format == OutputFormat::Json) {
    WriteJsonList("records", records.size(), [&](size_t i) {
      const LogRecord& r = records[i];
      Json element{{"index", i},
                   {"open_offset", r.openOffset},
                   {"close_offset", r.closeOffset},
                   {"start", r.startTime},
                   {"duration", r.duration}};
      if (command.lines) {
        element["open_line"] = ByteCharacters(lines[i].open);
        element["close_line"] = ByteCharacters(lines[i].close);
      }
      return element;
    });
    return 0;
  }
  std::vector<TableColumn> columns = {{"index", false},        {"open_offset", false},
                                      {"close_offset", false}, {"start", true},
                                      {"duration", false},     {"end", true}};
  const bool linesInColumns = command.lines && command.format == OutputFormat::Tsv;
  if (linesInColumns) {
    columns.push_back({"open_line", true});
    columns.push_back({"close_line", true});
  }
  std::function<std::string(size_t)> afterRow;
  if (command.lines && !linesInColumns) {
    afterRow = [&](size_t i) {
      return "    open:  " + EscapeLineText(lines[i].open) +
             "\n    close: " + EscapeLineText(lines[i].close) + "\n";
    };
  }
  WriteTable(
      command.format, columns, records.size(),
      [&](size_t i, size_t column) {
        const LogRecord& r = records[i];
        switch (column) {
          case 0:
            return Number(static_cast<int64_t>(i));
          case 1:
            return Number(r.openOffset);
          case 2:
            return Number(r.closeOffset);
          case 3:
            return FormatLogTime(r.startTime);
          case 4:
            return Number(r.duration);
          case 5:
            return EndTime(r.startTime, r.duration);
          case 6:
            return EscapeLineText(lines[i].open);
          default:
            return EscapeLineText(lines[i].close);
        }
      },
      afterRow);
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(CountLine(list.recordCount, " records in log"));
  }
  return 0;
}

int RunMatchCommand(const InspectCommand& command) {
  const DryRun run =
      MakeDryRun(command.files[0], command.files[1], command.files[2], command.reader);
  // The log indices record `r` takes, in the form `each` gives them.
  auto takesOf = [&](const DryRunRecord& r, auto each) {
    for (size_t t = r.firstTake; t < r.firstTake + r.takeCount; ++t) each(run.takes[t]);
  };

  if (command.format == OutputFormat::Json) {
    const Json counts{{"log", run.log.recordCount},
                      {"history", run.counts.historyRecordCount},
                      {"matched", run.counts.matchedCount}};
    WriteJsonList(
        "records", run.records.size(),
        [&](size_t k) {
          const DryRunRecord& r = run.records[k];
          Json takes = Json::array();
          takesOf(r, [&](int32_t j) { takes.push_back(j); });
          return Json{{"index", k},
                      {"start", r.before.start},
                      {"duration", r.before.duration},
                      {"open_offset", r.openOffset},
                      {"close_offset", r.closeOffset},
                      {"takes", takes},
                      {"changes", DryRunChanges(r)}};
        },
        "\"counts\":" + counts.dump() + ",");
    return 0;
  }
  WriteTable(command.format,
             {{"index", false},
              {"start", true},
              {"duration", false},
              {"end", true},
              {"takes", true},
              {"open_offset", false},
              {"close_offset", false},
              {"changes", true}},
             run.records.size(), [&](size_t k, size_t column) {
               const DryRunRecord& r = run.records[k];
               switch (column) {
                 case 0:
                   return Number(static_cast<int64_t>(k));
                 case 1:
                   return FormatLogTime(r.before.start);
                 case 2:
                   return Number(r.before.duration);
                 case 3:
                   return EndTime(r.before.start, r.before.duration);
                 case 4: {
                   std::vector<std::string> takes;
                   takesOf(r, [&](int32_t j) { takes.push_back(Number(j)); });
                   return takes.empty() ? std::string("-") : Join(takes, ",");
                 }
                 case 5:
                   return Number(r.openOffset);
                 case 6:
                   return Number(r.closeOffset);
                 default:
                   return YesNo(DryRunChanges(r));
               }
             });
  if (command.format == OutputFormat::Text) {
    size_t changing = 0;
    for (const DryRunRecord& r : run.records) changing += DryRunChanges(r) ? 1 : 0;
    WriteOut("\n");
    WriteOut(CountLine(run.log.recordCount, " records in log"));
    WriteOut(CountLine(run.counts.historyRecordCount, " records in history"));
    WriteOut(CountLine(run.counts.matchedCount, " records matched"));
    WriteOut(CountLine(static_cast<int32_t>(changing), " records would change"));
    const std::string why = ExplainNoMatch(run, command.today);
    if (!why.empty()) {
      WriteOut("\n");
      WriteOut(why);
      WriteOut("\n");
    }
  }
  return 0;
}

int RunDiffCommand(const InspectCommand& command) {
  const HistoryDifference difference = CompareHistoryFiles(command.files[0], command.files[1]);
  const int status = HistoryFilesDiffer(difference) ? 1 : 0;
  const std::vector<RecordDifference>& records = difference.records;

  if (command.format == OutputFormat::Json) {
    const Json rest{{"length_changed", difference.beforeSize != difference.afterSize},
                    {"signature_changed", difference.signature},
                    {"trailing_bytes_changed", difference.trailingBytes},
                    {"before_length", difference.beforeSize},
                    {"after_length", difference.afterSize}};
    std::string restText = rest.dump();
    restText.front() = ',';
    restText.pop_back();
    WriteJsonList(
        "records", records.size(),
        [&](size_t i) {
          const RecordDifference& r = records[i];
          return Json{{"index", r.index},
                      {"old_open_offset", r.before.openOffset},
                      {"old_close_offset", r.before.closeOffset},
                      {"new_open_offset", r.after.openOffset},
                      {"new_close_offset", r.after.closeOffset},
                      {"other_bytes_changed", r.otherBytes}};
        },
        "", restText);
    return status;
  }
  if (command.format == OutputFormat::Text && status == 0) {
    WriteOut("The files are the same.\n");
    return status;
  }
  WriteTable(command.format,
             {{"index", false},
              {"old_open_offset", false},
              {"old_close_offset", false},
              {"new_open_offset", false},
              {"new_close_offset", false},
              {"other_bytes", true}},
             records.size(), [&](size_t i, size_t column) {
               const RecordDifference& r = records[i];
               switch (column) {
                 case 0:
                   return Number(static_cast<int64_t>(r.index));
                 case 1:
                   return Number(r.before.openOffset);
                 case 2:
                   return Number(r.before.closeOffset);
                 case 3:
                   return Number(r.after.openOffset);
                 case 4:
                   return Number(r.after.closeOffset);
                 default:
                   return YesNo(r.otherBytes);
               }
             });
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    std::string text = std::to_string(records.size()) + " records differ.\n";
    if (!ChangedBeyondOffsets(difference)) {
      text +=
          "Nothing changed outside bytes 28-35 of a record, in the length or in the signature.\n";
    } else {
      std::vector<std::string> parts, other;
      for (const RecordDifference& r : records) {
        if (r.otherBytes) other.push_back(Number(static_cast<int64_t>(r.index)));
      }
      if (!other.empty()) parts.push_back("bytes outside 28-35 of record " + Join(other, ", "));
      if (difference.trailingBytes) parts.push_back("the trailing bytes");
      if (difference.beforeSize != difference.afterSize) {
        parts.push_back("the length (" + std::to_string(difference.beforeSize) + " bytes before, " +
                        std::to_string(difference.afterSize) + " after)");
      }
      if (difference.signature) parts.push_back("the signature");
      text += "Changed beyond what a run changes: " + Join(parts, "; ") + ".\n";
    }
    WriteOut(text);
  }
  return status;
}
