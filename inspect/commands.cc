// brel-inspect's five subcommands. Each writes its records as it reads them:
// the history record by record, the log's spans from their list; timeline
// draws them when the dry run has seen them all.
#include "inspect/commands.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/history_match.h"
#include "inspect/calendar_date.h"
#include "inspect/dry_run.h"
#include "inspect/dry_run_warnings.h"
#include "inspect/end_report.h"
#include "inspect/file_kinds.h"
#include "inspect/history_diff.h"
#include "inspect/history_file.h"
#include "inspect/log_scan.h"
#include "inspect/record_printer.h"
#include "inspect/run_words.h"
#include "inspect/timeline.h"
#include "language/language_phase.h"
#include "platform/inspect/inspect_files.h"

namespace {

using Json = nlohmann::ordered_json;

// The texts, `separator` between each two.
std::string Join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += separator;
    joined += text;
  }
  return joined;
}

// A line of a text summary: the count, then its words.
std::string CountLine(int64_t count, std::string_view text) {
  return std::to_string(count) + std::string(text) + "\n";
}

// A warning as a JSON object: its kind, its message, then its fields by
// name, each a number, a text (as JsonText gives it) or null.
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

// The warnings as a JSON array, in their order.
Json WarningsJson(const std::vector<DryRunWarning>& warnings) {
  Json list = Json::array();
  for (const DryRunWarning& warning : warnings) list.push_back(WarningJson(warning));
  return list;
}

// The counts a run would print, and the records it would change, as JSON.
Json CountsJson(const DryRunAnalysis& run) {
  return Json{{"log", run.log.recordCount},
              {"history", run.counts.historyRecordCount},
              {"matched", run.counts.matchedCount},
              {"would_change", run.wouldChange}};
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
    WriteOut(Json{{"counts", CountsJson(run)}, {"warnings", WarningsJson(warnings)}}.dump());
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
  RefuseOutputsAmongInputs({files.log, files.history, files.language});
  if (files.log == UnknownHistoryName || files.language == UnknownHistoryName) {
    EndWithCommandTrouble(command, std::string("given these names, ") +
                                       ProgramName(command.reader) +
                                       " would take its history file's name as its " +
                                       (files.log == UnknownHistoryName ? "log" : "language file") +
                                       ", which spans cannot know: try match with the history");
  }
  FileLooks& looks = setting.looks;
  looks.languageLikeHistory = LooksLikeHistory(files.language, looks.languageSize);
  looks.logLikeLanguage = LooksLikeLanguageFile(files.log, looks.logStrings);
  // A history that is the language file is refused as such.
  looks.historyLikeLanguage = files.history != UnknownHistoryName &&
                              files.history != files.language &&
                              LooksLikeLanguageFile(files.history, looks.historyStrings);
  looks.logReadAsOneLine = command.reader == LineReaderKind::Text &&
                           LooksReadAsOneLine(files.log, looks.logExamined, looks.logLineFeeds);
  // What explains a failure of the run comes after its report.
  std::string note;
  for (const DryRunWarning& warning : NamesCutWarnings(setting)) note += WarningLine(warning);
  for (const DryRunWarning& warning : FileLooksWarnings(setting)) note += WarningLine(warning);
  SetFailureNote(note);
  return setting;
}

// What a text diff says after its records: how many differ, and what
// changed beyond what a run changes.
std::string DiffSummary(const HistoryDifference& difference) {
  std::string text = std::to_string(difference.differing) + " records differ.\n";
  if (!ChangedBeyondOffsets(difference)) {
    return text +
           "Nothing changed outside bytes 28-35 of a record, in the length or in the signature.\n";
  }
  std::vector<std::string> parts, other;
  for (uint64_t index : difference.otherBytesRecords) other.push_back(std::to_string(index));
  if (difference.otherBytesCount > other.size()) {
    other.push_back("and " + std::to_string(difference.otherBytesCount - other.size()) + " more");
  }
  if (!other.empty()) parts.push_back("bytes outside 28-35 of record " + Join(other, ", "));
  if (difference.trailingBytes) parts.push_back("the trailing bytes");
  if (difference.beforeSize != difference.afterSize) {
    parts.push_back("the length (" + std::to_string(difference.beforeSize) + " bytes before, " +
                    std::to_string(difference.afterSize) + " after)");
  }
  if (difference.signature) parts.push_back("the signature");
  return text + "Changed beyond what a run changes: " + Join(parts, "; ") + ".\n";
}

// The texts of the lines at the spans' offsets, read again after the scan.
struct SpanLines {
  std::vector<uint64_t> offsets;  // ascending, each once
  std::vector<std::string> texts;
};

// The lines at each span's two offsets. A span with no opening line before
// it has open offset 0: the log's first line.
SpanLines ReadSpanLines(LineReaderKind reader, const std::string& log, const LogRecordList& list) {
  SpanLines lines;
  for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    lines.offsets.push_back(LogCursorRecord(c).openOffset);
    lines.offsets.push_back(LogCursorRecord(c).closeOffset);
  }
  std::sort(lines.offsets.begin(), lines.offsets.end());
  lines.offsets.erase(std::unique(lines.offsets.begin(), lines.offsets.end()), lines.offsets.end());
  lines.texts = ReadLogLinesAt(reader, log, lines.offsets);
  return lines;
}

// The text of the line at `offset`, one of the offsets of `lines`.
const std::string& LineAt(const SpanLines& lines, uint32_t offset) {
  const auto at = std::lower_bound(lines.offsets.begin(), lines.offsets.end(), offset);
  return lines.texts[static_cast<size_t>(at - lines.offsets.begin())];
}

// The fields of each subcommand's records.
const std::vector<RecordField> HistoryRecordFields = {{"index", FieldKind::Index},
                                                      {"time", FieldKind::TimeSpan},
                                                      {"open_offset", FieldKind::Number},
                                                      {"close_offset", FieldKind::Number}};

// A span's fields, with --lines its two lines too.
std::vector<RecordField> SpanFields(bool lines) {
  std::vector<RecordField> fields = {{"index", FieldKind::Index},
                                     {"open_offset", FieldKind::Number},
                                     {"close_offset", FieldKind::Number},
                                     {"time", FieldKind::TimeSpan}};
  if (lines) {
    fields.insert(fields.end(), {{"open_line", FieldKind::Line, "open:  "},
                                 {"close_line", FieldKind::Line, "close: "}});
  }
  return fields;
}

const std::vector<RecordField> MatchFields = {
    {"index", FieldKind::Index},         {"time", FieldKind::TimeSpan},
    {"takes", FieldKind::NumberList},    {"open_offset", FieldKind::Number},
    {"close_offset", FieldKind::Number}, {"changes", FieldKind::Flag}};

const std::vector<RecordField> DiffFields = {{"index", FieldKind::Index},
                                             {"old_open_offset", FieldKind::Number},
                                             {"old_close_offset", FieldKind::Number},
                                             {"new_open_offset", FieldKind::Number},
                                             {"new_close_offset", FieldKind::Number},
                                             {"other_bytes_changed", FieldKind::Flag}};

}  // namespace

void RefuseOutputsAmongInputs(const std::vector<std::string>& inputs) {
  const std::string* const out = NameOfStreamFile(StandardStream::Output, inputs);
  const std::string* const err = NameOfStreamFile(StandardStream::Error, inputs);
  // The report must not reach the file either.
  if (err != nullptr && !MoveStandardError(out == nullptr)) std::_Exit(TroubleStatus);
  if (out != nullptr || err != nullptr) {
    const std::string& input = out != nullptr ? *out : *err;
    EndWithTrouble(out != nullptr ? "standard output" : "standard error",
                   "it is the same file as " + input +
                       ", which brel-inspect reads and never writes: nothing was written");
  }
}

int RunHistoryCommand(const InspectCommand& command) {
  HistoryReader reader;
  OpenHistoryReader(reader, command.operands[0]);
  CheckHistoryReaderSignature(reader);
  RecordPrinter printer;
  StartRecords(printer, command.format, HistoryRecordFields, true);
  uint64_t count = 0;
  for (; const uint8_t* bytes = NextHistoryRecord(reader); ++count) {
    const HistoryFields r = ReadHistoryFields(bytes);
    const FieldValue values[] = {NumberValue(static_cast<int64_t>(count)),
                                 TimeSpanValue(r.start, r.duration), NumberValue(r.openOffset),
                                 NumberValue(r.closeOffset)};
    PrintRecord(printer, values);
  }
  size_t trailing;
  HistoryTrailingBytes(reader, trailing);
  CloseHistoryReader(reader);

  FinishRecords(printer, Json{{"trailing_bytes", trailing}});
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(std::to_string(count) + " records, " + std::to_string(trailing) + " trailing bytes\n");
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
  const LogRecordList list = ScanLogAs(command.reader, files.log, texts, command.today);
  DryRunAnalysis analysis = AnalyseDryRunLog(list);
  NameOneLineMarker(analysis, files.log, texts);
  const std::vector<DryRunWarning> warnings = LogWarnings(setting, analysis);
  const SpanLines lines =
      command.lines ? ReadSpanLines(command.reader, files.log, list) : SpanLines{};

  RecordPrinter printer;
  StartRecords(printer, command.format, SpanFields(command.lines), true);
  for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    const LogRecord& r = LogCursorRecord(c);
    const FieldValue span[] = {NumberValue(c.index), NumberValue(r.openOffset),
                               NumberValue(r.closeOffset), TimeSpanValue(r.startTime, r.duration)};
    if (!command.lines) {
      PrintRecord(printer, span);
      continue;
    }
    const FieldValue withLines[] = {span[0],
                                    span[1],
                                    span[2],
                                    span[3],
                                    LineValue(LineAt(lines, r.openOffset)),
                                    LineValue(LineAt(lines, r.closeOffset))};
    PrintRecord(printer, withLines);
  }
  FinishRecords(printer, Json{{"warnings", WarningsJson(warnings)}});
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(CountLine(list.recordCount, " records in log"));
  }
  WriteWarnings(command.format, warnings);
  return 0;
}

int RunMatchCommand(const InspectCommand& command) {
  const DryRunSetting setting = RunSettingOf(command, command.operands);
  // --summary: only the counts and the warnings, no record.
  RecordPrinter printer;
  DryRunSink sink;
  if (!command.summary) {
    StartRecords(printer, command.format, MatchFields, true);
    sink = [&](const DryRunRecord& r) {
      const FieldValue values[] = {NumberValue(static_cast<int64_t>(r.index)),
                                   TimeSpanValue(r.before.start, r.before.duration),
                                   ListValue(r.takes, r.takeCount),
                                   NumberValue(r.openOffset),
                                   NumberValue(r.closeOffset),
                                   NumberValue(DryRunChanges(r) ? 1 : 0)};
      PrintRecord(printer, values);
    };
  }
  const DryRunAnalysis run = MakeDryRun(setting.words.files, command.reader, command.today, sink);
  const std::vector<DryRunWarning> warnings = DryRunWarnings(
      setting, run, FindDateAdvice(setting.words.files, command.reader, run, command.today));
  if (command.summary) {
    WriteMatchCounts(command.format, run, warnings);
    return 0;
  }
  FinishRecords(printer, Json{{"counts", CountsJson(run)}, {"warnings", WarningsJson(warnings)}});
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteMatchCounts(command.format, run, warnings);
  } else {
    WriteWarnings(command.format, warnings);
  }
  return 0;
}

int RunDiffCommand(const InspectCommand& command) {
  RecordPrinter printer;
  StartRecords(printer, command.format, DiffFields, true);
  const HistoryDifference difference =
      CompareHistoryFiles(command.operands[0], command.operands[1], [&](const RecordDifference& r) {
        const FieldValue values[] = {
            NumberValue(static_cast<int64_t>(r.index)), NumberValue(r.before.openOffset),
            NumberValue(r.before.closeOffset),          NumberValue(r.after.openOffset),
            NumberValue(r.after.closeOffset),           NumberValue(r.otherBytes ? 1 : 0)};
        PrintRecord(printer, values);
      });
  const int status = HistoryFilesDiffer(difference) ? 1 : 0;

  if (command.format == OutputFormat::Text && status == 0) {
    // No record differs, so the table has written nothing yet.
    WriteOut("The files are the same.\n");
    return status;
  }
  FinishRecords(printer, Json{{"length_changed", difference.beforeSize != difference.afterSize},
                              {"signature_changed", difference.signature},
                              {"trailing_bytes_changed", difference.trailingBytes},
                              {"before_length", difference.beforeSize},
                              {"after_length", difference.afterSize}});
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(DiffSummary(difference));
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
  OutputFile file;
  std::string error;
  if (!OpenOutputFile(name, file, error)) EndWithTrouble(name, error);
  for (const std::string& input : inputs) {
    if (NamesOutputFile(file, input)) {
      EndWithTrouble(name, "it is the same file as " + input + ", which the picture is made from");
    }
  }
  if (!FillOutputFile(file, bytes, error)) EndWithTrouble(name, error);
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
  TimelineAnalysis analysis = StartTimelineAnalysis(options);
  const DryRunAnalysis run =
      MakeDryRun(files, command.reader, command.today,
                 [&](const DryRunRecord& record) { AddTimelineRecord(analysis, record); });
  AddTimelineSpans(analysis, run.log);
  options.logName = files.log;
  options.historyName = files.history;
  options.today = CalendarDateText(command.today);
  const DateAdvice advice = FindDateAdvice(files, command.reader, run, command.today);
  for (const DryRunWarning& warning : DryRunWarnings(setting, run, advice)) {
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
