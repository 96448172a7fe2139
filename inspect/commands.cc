// brel-inspect's five subcommands.
#include "inspect/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/history_match.h"
#include "history/history_record.h"
#include "inspect/calendar_date.h"
#include "inspect/dry_run.h"
#include "inspect/dry_run_warnings.h"
#include "inspect/end_report.h"
#include "inspect/history_diff.h"
#include "inspect/history_file.h"
#include "inspect/log_scan.h"
#include "inspect/run_words.h"
#include "inspect/timeline.h"
#include "language/language_phase.h"

namespace {

// The texts of the lines at a log record's two offsets. A record with no
// opening line before it has open offset 0: the log's first line.
struct SpanLines {
  std::string open;
  std::string close;
};

using Json = nlohmann::ordered_json;

// Writes one JSON object: the members of `before`, then `key` with a list of
// `count` elements, one a line, then the members of `after`. The elements are
// made one at a time, so that a large file does not take its whole document
// in memory.
template <typename Element>
void WriteJsonDocument(const Json& before, std::string_view key, size_t count,
                       const Element& element, const Json& after = Json::object()) {
  auto writeMember = [](std::string_view name, const Json& value) {
    WriteOut(Json(name).dump());
    WriteOut(":");
    WriteOut(value.dump());
  };
  WriteOut("{");
  for (const auto& member : before.items()) {
    writeMember(member.key(), member.value());
    WriteOut(",");
  }
  WriteOut(Json(key).dump());
  WriteOut(":[");
  for (size_t i = 0; i < count; ++i) {
    WriteOut(i == 0 ? "\n" : ",\n");
    WriteOut(element(i).dump());
  }
  WriteOut("]");
  for (const auto& member : after.items()) {
    WriteOut(",");
    writeMember(member.key(), member.value());
  }
  WriteOut("}\n");
}

// The columns of a time span: its start, duration and wrapped end.
template <typename Span>
std::vector<TableColumn> SpanColumns(const Span& span) {
  return {TimeColumn("start", [span](size_t row) { return span(row).first; }),
          NumberColumn("duration", [span](size_t row) { return span(row).second; }),
          TimeColumn("end", [span](size_t row) {
            return WrappingSum(span(row).first, span(row).second);
          })};
}

TableColumn IndexColumn() {
  return NumberColumn("index", [](size_t row) { return static_cast<int64_t>(row); });
}

// The columns in order: `first`, then each of `rest`.
std::vector<TableColumn> Columns(std::vector<TableColumn> first,
                                 const std::vector<std::vector<TableColumn>>& rest) {
  for (const std::vector<TableColumn>& more : rest)
    first.insert(first.end(), more.begin(), more.end());
  return first;
}

TableColumn YesNoColumn(std::string_view header, std::function<bool(size_t row)> value) {
  return {header, true, [value](size_t row) { return std::string(value(row) ? "yes" : "no"); }};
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

Json WarningJson(const DryRunWarning& warning) {
  Json object{{"kind", warning.kind}, {"message", JsonText(warning.message)}};
  for (const WarningField& field : warning.fields) {
    switch (field.kind) {
      case WarningField::Kind::Number:
        object[field.name] = field.number;
        break;
      case WarningField::Kind::Text:
        object[field.name] = JsonText(field.text);
        break;
      case WarningField::Kind::Null:
        object[field.name] = nullptr;
        break;
    }
  }
  return object;
}

// The warnings after the counts: in text on standard output, in TSV on
// standard error (the output stays one table); JSON has them in its
// document.
void WriteWarnings(OutputFormat format, const std::vector<DryRunWarning>& warnings) {
  if (format == OutputFormat::Json) return;
  for (const DryRunWarning& warning : warnings) {
    if (format == OutputFormat::Text) {
      WriteOut(WarningLine(warning));
    } else {
      WriteWarningToStandardError(WarningLine(warning));
    }
  }
}

// The counts of a dry run and its warnings, alone (--summary) or after the
// records of a text table.
void WriteMatchCounts(OutputFormat format, const DryRunAnalysis& run,
                      const std::vector<DryRunWarning>& warnings) {
  if (format == OutputFormat::Json) {
    Json warningList = Json::array();
    for (const DryRunWarning& warning : warnings) warningList.push_back(WarningJson(warning));
    WriteOut(Json{{"counts",
                   {{"log", run.log.recordCount},
                    {"history", run.counts.historyRecordCount},
                    {"matched", run.counts.matchedCount},
                    {"would_change", run.wouldChange}}},
                  {"warnings", warningList}}
                 .dump());
    WriteOut("\n");
    return;
  }
  if (format == OutputFormat::Tsv) {
    WriteOut("log\thistory\tmatched\twould_change\n" + std::to_string(run.log.recordCount) + "\t" +
             std::to_string(run.counts.historyRecordCount) + "\t" +
             std::to_string(run.counts.matchedCount) + "\t" + std::to_string(run.wouldChange) +
             "\n");
  } else {
    WriteOut(CountLine(run.log.recordCount, " records in log"));
    WriteOut(CountLine(run.counts.historyRecordCount, " records in history"));
    WriteOut(CountLine(run.counts.matchedCount, " records matched"));
    WriteOut(std::to_string(run.wouldChange) + " records would change\n");
  }
  WriteWarnings(format, warnings);
}

// The files a run would use, and the setting of its warnings; ends the
// program, saying why, where a run would print its usage text.
DryRunSetting RunSettingOf(const InspectCommand& command,
                           const std::vector<std::string>& operands) {
  DryRunSetting setting;
  setting.operands = operands;
  setting.program = command.reader;
  setting.today = command.today;
  setting.words = FormRunWords(command.reader, operands);
  if (setting.words.usage) {
    EndWithCommandTrouble(
        command, std::string("given these names, ") + ProgramName(command.reader) +
                     " would find fewer than two words on its command line: it would print its "
                     "usage text and end with status 7");
  }
  const RunFiles& files = setting.words.files;
  if (files.log == UnknownHistoryName || files.language == UnknownHistoryName) {
    EndWithCommandTrouble(command, std::string("given these names, ") +
                                       ProgramName(command.reader) +
                                       " would take its history file's name as its " +
                                       (files.log == UnknownHistoryName ? "log" : "language file") +
                                       ", which spans cannot know: try match with the history");
  }
  const std::vector<DryRunWarning> cut = NamesCutWarnings(setting);
  if (!cut.empty()) SetFailureNote(WarningLine(cut.front()));
  return setting;
}

}  // namespace

int RunHistoryCommand(const InspectCommand& command) {
  HistoryReader reader;
  OpenHistoryReader(reader, command.operands[0]);
  CheckHistoryReaderSignature(reader);
  std::vector<HistoryFields> records;
  while (const uint8_t* bytes = NextHistoryRecord(reader)) {
    records.push_back(ReadHistoryFields(bytes));
  }
  size_t trailing;
  HistoryTrailingBytes(reader, trailing);
  CloseHistoryReader(reader);

  if (command.format == OutputFormat::Json) {
    WriteJsonDocument(
        Json::object(), "records", records.size(),
        [&](size_t k) {
          const HistoryFields& r = records[k];
          return Json{{"index", k},
                      {"start", r.start},
                      {"duration", r.duration},
                      {"end", WrappingSum(r.start, r.duration)},
                      {"open_offset", r.openOffset},
                      {"close_offset", r.closeOffset}};
        },
        Json{{"trailing_bytes", trailing}});
    return 0;
  }
  const auto span = [&](size_t k) { return std::pair{records[k].start, records[k].duration}; };
  WriteTable(
      command.format,
      Columns({IndexColumn()},
              {SpanColumns(span),
               {NumberColumn("open_offset", [&](size_t k) { return records[k].openOffset; }),
                NumberColumn("close_offset", [&](size_t k) { return records[k].closeOffset; })}}),
      records.size());
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(std::to_string(records.size()) + " records, " + std::to_string(trailing) +
             " trailing bytes\n");
  }
  return 0;
}

int RunSpansCommand(const InspectCommand& command) {
  // The files of a run given LOG, a history and LANGUAGE.
  std::vector<std::string> operands = {command.operands[0], UnknownHistoryName};
  if (command.operands.size() > 1) operands.push_back(command.operands[1]);
  const DryRunSetting setting = RunSettingOf(command, operands);
  const RunFiles& files = setting.words.files;
  if (command.lines) RequireLogReadTwice(files.log);
  const LanguageTexts texts = LoadLanguageTexts(files.language);
  const LogRecordList list = ScanLogAs(command.reader, files.log, texts);
  const std::vector<DryRunWarning> warnings = NamesCutWarnings(setting);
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
    const std::vector<std::string> lineTexts = ReadLogLinesAt(command.reader, files.log, offsets);
    auto textAt = [&](uint32_t offset) {
      return lineTexts[std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin()];
    };
    for (const LogRecord& r : records) {
      lines.push_back({textAt(r.openOffset), textAt(r.closeOffset)});
    }
  }

  if (command.format == OutputFormat::Json) {
    Json warningList = Json::array();
    for (const DryRunWarning& warning : warnings) warningList.push_back(WarningJson(warning));
    WriteJsonDocument(
        Json::object(), "records", records.size(),
        [&](size_t i) {
          const LogRecord& r = records[i];
          Json element{{"index", i},
                       {"open_offset", r.openOffset},
                       {"close_offset", r.closeOffset},
                       {"start", r.startTime},
                       {"duration", r.duration},
                       {"end", WrappingSum(r.startTime, r.duration)}};
          if (command.lines) {
            element["open_line"] = ByteCharacters(lines[i].open);
            element["close_line"] = ByteCharacters(lines[i].close);
          }
          return element;
        },
        Json{{"warnings", warningList}});
    return 0;
  }
  const auto span = [&](size_t i) { return std::pair{records[i].startTime, records[i].duration}; };
  std::vector<TableColumn> columns = Columns(
      {IndexColumn(), NumberColumn("open_offset", [&](size_t i) { return records[i].openOffset; }),
       NumberColumn("close_offset", [&](size_t i) { return records[i].closeOffset; })},
      {SpanColumns(span)});
  // The lines go in two more columns of a TSV table, and under each row of a
  // table for people.
  std::function<std::string(size_t)> afterRow;
  if (command.lines && command.format == OutputFormat::Tsv) {
    columns.push_back(LineColumn("open_line", [&](size_t i) { return lines[i].open; }));
    columns.push_back(LineColumn("close_line", [&](size_t i) { return lines[i].close; }));
  } else if (command.lines) {
    afterRow = [&](size_t i) {
      return "    open:  " + EscapeLineText(lines[i].open) +
             "\n    close: " + EscapeLineText(lines[i].close) + "\n";
    };
  }
  WriteTable(command.format, columns, records.size(), afterRow);
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(CountLine(list.recordCount, " records in log"));
  }
  WriteWarnings(command.format, warnings);
  return 0;
}

int RunMatchCommand(const InspectCommand& command) {
  const DryRunSetting setting = RunSettingOf(command, command.operands);
  // The records as the dry run hands them on, with the log indices each
  // takes.
  struct Row {
    DryRunRecord record;
    std::vector<int32_t> takes;
  };
  std::vector<Row> rows;
  const DryRunAnalysis run =
      MakeDryRun(setting.words.files, command.reader, [&](const DryRunRecord& record) {
        rows.push_back({record, {record.takes, record.takes + record.takeCount}});
      });
  const std::vector<DryRunWarning> warnings = DryRunWarnings(setting, run);

  if (command.summary) {
    WriteMatchCounts(command.format, run, warnings);
    return 0;
  }
  if (command.format == OutputFormat::Json) {
    const Json counts{{"log", run.log.recordCount},
                      {"history", run.counts.historyRecordCount},
                      {"matched", run.counts.matchedCount},
                      {"would_change", run.wouldChange}};
    Json warningList = Json::array();
    for (const DryRunWarning& warning : warnings) warningList.push_back(WarningJson(warning));
    WriteJsonDocument(
        Json{{"counts", counts}}, "records", rows.size(),
        [&](size_t k) {
          const DryRunRecord& r = rows[k].record;
          return Json{{"index", k},
                      {"start", r.before.start},
                      {"duration", r.before.duration},
                      {"end", WrappingSum(r.before.start, r.before.duration)},
                      {"open_offset", r.openOffset},
                      {"close_offset", r.closeOffset},
                      {"takes", rows[k].takes},
                      {"changes", DryRunChanges(r)}};
        },
        Json{{"warnings", warningList}});
    return 0;
  }
  const auto span = [&](size_t k) {
    return std::pair{rows[k].record.before.start, rows[k].record.before.duration};
  };
  const TableColumn takes = {"takes", true, [&](size_t k) {
                               std::vector<std::string> indices;
                               for (int32_t j : rows[k].takes) indices.push_back(std::to_string(j));
                               return indices.empty() ? std::string("-") : Join(indices, ",");
                             }};
  WriteTable(
      command.format,
      Columns(
          {IndexColumn()},
          {SpanColumns(span),
           {takes, NumberColumn("open_offset", [&](size_t k) { return rows[k].record.openOffset; }),
            NumberColumn("close_offset", [&](size_t k) { return rows[k].record.closeOffset; }),
            YesNoColumn("changes", [&](size_t k) { return DryRunChanges(rows[k].record); })}}),
      rows.size());
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteMatchCounts(command.format, run, warnings);
  } else {
    WriteWarnings(command.format, warnings);
  }
  return 0;
}

int RunDiffCommand(const InspectCommand& command) {
  const HistoryDifference difference =
      CompareHistoryFiles(command.operands[0], command.operands[1]);
  const int status = HistoryFilesDiffer(difference) ? 1 : 0;
  const std::vector<RecordDifference>& records = difference.records;

  if (command.format == OutputFormat::Json) {
    WriteJsonDocument(
        Json::object(), "records", records.size(),
        [&](size_t i) {
          const RecordDifference& r = records[i];
          return Json{{"index", r.index},
                      {"old_open_offset", r.before.openOffset},
                      {"old_close_offset", r.before.closeOffset},
                      {"new_open_offset", r.after.openOffset},
                      {"new_close_offset", r.after.closeOffset},
                      {"other_bytes_changed", r.otherBytes}};
        },
        Json{{"length_changed", difference.beforeSize != difference.afterSize},
             {"signature_changed", difference.signature},
             {"trailing_bytes_changed", difference.trailingBytes},
             {"before_length", difference.beforeSize},
             {"after_length", difference.afterSize}});
    return status;
  }
  if (command.format == OutputFormat::Text && status == 0) {
    WriteOut("The files are the same.\n");
    return status;
  }
  WriteTable(
      command.format,
      {NumberColumn("index", [&](size_t i) { return static_cast<int64_t>(records[i].index); }),
       NumberColumn("old_open_offset", [&](size_t i) { return records[i].before.openOffset; }),
       NumberColumn("old_close_offset", [&](size_t i) { return records[i].before.closeOffset; }),
       NumberColumn("new_open_offset", [&](size_t i) { return records[i].after.openOffset; }),
       NumberColumn("new_close_offset", [&](size_t i) { return records[i].after.closeOffset; }),
       YesNoColumn("other_bytes", [&](size_t i) { return records[i].otherBytes; })},
      records.size());
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    std::string text = std::to_string(records.size()) + " records differ.\n";
    if (!ChangedBeyondOffsets(difference)) {
      text +=
          "Nothing changed outside bytes 28-35 of a record, in the length or in the signature.\n";
    } else {
      std::vector<std::string> parts, other;
      for (const RecordDifference& r : records) {
        if (r.otherBytes) other.push_back(std::to_string(r.index));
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

namespace {

// Writes `bytes` into the file `name`, made when it does not exist. Ends the
// program when it cannot, and before changing anything when the file is one
// of `inputs` under any name: the picture must never take the place of the
// history it shows.
void WriteOutputFile(const std::string& name, const std::string& bytes,
                     const std::vector<std::string>& inputs) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  struct stat target;
  if (fd < 0 || fstat(fd, &target) != 0) EndWithTrouble(name, std::strerror(errno));
  for (const std::string& input : inputs) {
    struct stat read;
    if (stat(input.c_str(), &read) == 0 && read.st_dev == target.st_dev &&
        read.st_ino == target.st_ino) {
      EndWithTrouble(name, "it is the same file as " + input + ", which the picture is made from");
    }
  }
  if (S_ISREG(target.st_mode) && ftruncate(fd, 0) != 0) EndWithTrouble(name, std::strerror(errno));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) EndWithTrouble(name, std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) EndWithTrouble(name, std::strerror(errno));
}

// The time of --from or --to, or the end of the program.
int64_t TimelineTime(const InspectCommand& command, const std::string& option,
                     const std::string& text, bool endOfDay) {
  int64_t seconds;
  if (!ReadTimelineTime(text, endOfDay, seconds)) {
    EndWithCommandTrouble(command, option + ": '" + text +
                                       "' is not a time of the form YYYY-MM-DD or YYYY-MM-DD "
                                       "HH:MM[:SS]");
  }
  return seconds;
}

}  // namespace

int RunTimelineCommand(const InspectCommand& command) {
  TimelineOptions options;
  options.fromGiven = !command.from.empty();
  if (options.fromGiven) options.from = TimelineTime(command, "--from", command.from, false);
  options.toGiven = !command.to.empty();
  if (options.toGiven) options.to = TimelineTime(command, "--to", command.to, true);
  if (options.fromGiven && options.toGiven && options.to <= options.from) {
    EndWithCommandTrouble(command, "--to must lie after --from");
  }
  const DryRunSetting setting = RunSettingOf(command, command.operands);
  const RunFiles& files = setting.words.files;
  TimelineAnalysis analysis;
  // Room for the history's records at once, so that a large history is not
  // copied as the list grows (and never more than the file can hold).
  struct stat history;
  if (stat(files.history.c_str(), &history) == 0 && S_ISREG(history.st_mode)) {
    analysis.records.reserve(
        std::min<uint64_t>(static_cast<uint64_t>(history.st_size) / HistoryRecordSize, 1u << 26));
  }
  const DryRunAnalysis run = MakeDryRun(files, command.reader, [&](const DryRunRecord& record) {
    AddTimelineRecord(analysis, record);
  });
  AddTimelineSpans(analysis, run.log);
  options.logName = files.log;
  options.historyName = files.history;
  options.today = CalendarDateText(command.today);
  for (const DryRunWarning& warning : DryRunWarnings(setting, run)) {
    options.warnings.push_back(warning.message);
  }
  const std::string picture = DrawTimeline(analysis, options);
  if (command.output.empty()) {
    WriteOut(picture);
  } else {
    // Neither over a file the run would read or write nor over one named as
    // an operand.
    std::vector<std::string> inputs = {files.log, files.history, files.language};
    inputs.insert(inputs.end(), command.operands.begin(), command.operands.end());
    WriteOutputFile(command.output, picture, inputs);
  }
  return 0;
}
