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
#include "history/history_record.h"
#include "inspect/calendar_date.h"
#include "inspect/dry_run.h"
#include "inspect/dry_run_warnings.h"
#include "inspect/end_report.h"
#include "inspect/file_kinds.h"
#include "inspect/history_diff.h"
#include "inspect/history_file.h"
#include "inspect/log_scan.h"
#include "inspect/run_words.h"
#include "inspect/timeline.h"
#include "language/language_phase.h"
#include "platform/inspect/inspect_files.h"

namespace {

using Json = nlohmann::ordered_json;

// A JSON document {"records": [...], ...} written a record at a time, one
// record a line, straight into the output buffer: each record begins with
// its index.
struct JsonRecords {
  bool any = false;
};

void StartJsonRecords() {
  WriteOut("{\"records\":[");
}

// Room in `out` for a record of up to `room` bytes, opened with its index;
// a comma first unless it is the first record.
char* StartJsonRecord(ByteText& out, bool first, size_t room, int64_t index) {
  char* at = ReserveBytes(out, room + 32);
  at = PutText(at, first ? "\n{\"index\":" : ",\n{\"index\":");
  return PutDecimal(at, index);
}

char* StartJsonRecord(JsonRecords& records, size_t room, int64_t index) {
  const bool first = !records.any;
  records.any = true;
  return StartJsonRecord(StandardOutputBytes, first, room, index);
}

void EndJsonRecord(ByteText& out, char* at) {
  *at++ = '}';
  CommitBytes(out, at);
}

void EndJsonRecord(char* at) {
  EndJsonRecord(StandardOutputBytes, at);
}

// Room enough for a record of numbers and booleans alone.
constexpr size_t JsonNumbersRoom = 320;

// Closes the list and the document, with the members of `after` last.
void FinishJsonRecords(const Json& after) {
  WriteOut("]");
  for (const auto& member : after.items()) {
    WriteOut(",");
    WriteOut(Json(member.key()).dump());
    WriteOut(":");
    WriteOut(member.value().dump());
  }
  WriteOut("}\n");
}

// The text of a span's or a record's time span in a JSON record, and in a
// table's three columns.
char* PutJsonTimeSpan(char* at, EpochSeconds start, int32_t duration) {
  at = PutJsonNumber(at, "start", start);
  at = PutJsonNumber(at, "duration", duration);
  return PutJsonNumber(at, "end", WrappingSum(start, duration));
}

void AddTimeSpanCells(TableWriter& table, EpochSeconds start, int32_t duration) {
  AddTimeCell(table, start);
  AddNumberCell(table, duration);
  AddTimeCell(table, WrappingSum(start, duration));
}

constexpr TableColumn IndexColumn = {"index", false};
constexpr TableColumn TimeSpanColumns[] = {{"start", true}, {"duration", false}, {"end", true}};

// The columns in order: `first`, the time span's three, then `rest`.
std::vector<TableColumn> WithTimeSpan(std::vector<TableColumn> first,
                                      const std::vector<TableColumn>& rest) {
  first.insert(first.end(), std::begin(TimeSpanColumns), std::end(TimeSpanColumns));
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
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

std::string CountLine(int64_t count, std::string_view text) {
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

Json WarningsJson(const std::vector<DryRunWarning>& warnings) {
  Json list = Json::array();
  for (const DryRunWarning& warning : warnings) list.push_back(WarningJson(warning));
  return list;
}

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

// A record of a dry run as match writes it, with its takes in the batch's
// list; batches of MatchBatchRows records go to the formatting threads.
struct MatchRow {
  uint64_t index;
  HistoryFields before;
  uint32_t openOffset;
  uint32_t closeOffset;
  bool changes;
  size_t firstTake;
  size_t takeCount;
};

struct MatchBatch {
  std::vector<MatchRow> rows;
  std::vector<int32_t> takes;
};

constexpr size_t MatchBatchRows = 4096;

// What a formatting thread works on: its batch, its table (whose rows go to
// its slot's bytes) and room for the takes' text, on cache lines of its own.
struct alignas(64) MatchWorker {
  MatchBatch batch;
  TableWriter table;
  ByteText takeText;
};

// Writes one record of match into `out`, in JSON or as a row of `table`
// (whose rows go to `out`); `takeText` is room for the takes' text.
void FormatMatchRow(OutputFormat format, TableWriter& table, ByteText& out, ByteText& takeText,
                    const MatchRow& r, const int32_t* takes) {
  if (format == OutputFormat::Json) {
    char* at = StartJsonRecord(out, r.index == 0, JsonNumbersRoom + 12 * r.takeCount,
                               static_cast<int64_t>(r.index));
    at = PutJsonTimeSpan(at, r.before.start, r.before.duration);
    at = PutJsonNumber(at, "open_offset", r.openOffset);
    at = PutJsonNumber(at, "close_offset", r.closeOffset);
    at = PutText(PutJsonKey(at, "takes"), "[");
    for (size_t t = 0; t < r.takeCount; ++t) {
      if (t > 0) *at++ = ',';
      at = PutDecimal(at, takes[t]);
    }
    at = PutText(at, "]");
    at = PutJsonBool(at, "changes", r.changes);
    EndJsonRecord(out, at);
    return;
  }
  AddNumberCell(table, static_cast<int64_t>(r.index));
  AddTimeSpanCells(table, r.before.start, r.before.duration);
  takeText.size = 0;
  for (size_t t = 0; t < r.takeCount; ++t) {
    if (t > 0) PutByte(takeText, ',');
    PutNumber(takeText, takes[t]);
  }
  AddCell(table, r.takeCount == 0 ? "-" : BytesOf(takeText));
  AddNumberCell(table, r.openOffset);
  AddNumberCell(table, r.closeOffset);
  AddCell(table, r.changes ? "yes" : "no");
  EndRow(table);
}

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
  JsonRecords json;
  TableWriter table;
  if (command.format == OutputFormat::Json) {
    StartJsonRecords();
  } else {
    StartTable(table, command.format,
               WithTimeSpan({IndexColumn}, {{"open_offset", false}, {"close_offset", false}}));
  }
  uint64_t count = 0;
  for (; const uint8_t* bytes = NextHistoryRecord(reader); ++count) {
    const HistoryFields r = ReadHistoryFields(bytes);
    if (command.format == OutputFormat::Json) {
      char* at = StartJsonRecord(json, JsonNumbersRoom, static_cast<int64_t>(count));
      at = PutJsonTimeSpan(at, r.start, r.duration);
      at = PutJsonNumber(at, "open_offset", r.openOffset);
      at = PutJsonNumber(at, "close_offset", r.closeOffset);
      EndJsonRecord(at);
    } else {
      AddNumberCell(table, static_cast<int64_t>(count));
      AddTimeSpanCells(table, r.start, r.duration);
      AddNumberCell(table, r.openOffset);
      AddNumberCell(table, r.closeOffset);
      EndRow(table);
    }
  }
  size_t trailing;
  HistoryTrailingBytes(reader, trailing);
  CloseHistoryReader(reader);

  if (command.format == OutputFormat::Json) {
    FinishJsonRecords(Json{{"trailing_bytes", trailing}});
    return 0;
  }
  FinishTable(table);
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

  // With --lines, the texts of the lines at each record's two offsets. A
  // record with no opening line before it has open offset 0: the log's first
  // line.
  std::vector<uint64_t> offsets;
  std::vector<std::string> lineTexts;
  if (command.lines) {
    for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
      offsets.push_back(LogCursorRecord(c).openOffset);
      offsets.push_back(LogCursorRecord(c).closeOffset);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    lineTexts = ReadLogLinesAt(command.reader, files.log, offsets);
  }
  auto textAt = [&](uint32_t offset) -> const std::string& {
    return lineTexts[std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin()];
  };

  JsonRecords json;
  TableWriter table;
  if (command.format == OutputFormat::Json) {
    StartJsonRecords();
  } else {
    // The lines go in two more columns of a TSV table, and under each row of
    // a table for people.
    std::vector<TableColumn> columns = {
        IndexColumn, {"open_offset", false}, {"close_offset", false}};
    columns = WithTimeSpan(columns, {});
    if (command.lines && command.format == OutputFormat::Tsv) {
      columns.insert(columns.end(), {{"open_line", true}, {"close_line", true}});
    }
    StartTable(table, command.format, columns);
  }
  std::string after;
  for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    const LogRecord& r = LogCursorRecord(c);
    if (command.format == OutputFormat::Json) {
      const std::string open = command.lines ? ByteCharacters(textAt(r.openOffset)) : "";
      const std::string close = command.lines ? ByteCharacters(textAt(r.closeOffset)) : "";
      char* at = StartJsonRecord(json, JsonNumbersRoom + 6 * (open.size() + close.size()), c.index);
      at = PutJsonNumber(at, "open_offset", r.openOffset);
      at = PutJsonNumber(at, "close_offset", r.closeOffset);
      at = PutJsonTimeSpan(at, r.startTime, r.duration);
      if (command.lines) {
        at = PutJsonString(PutJsonKey(at, "open_line"), open);
        at = PutJsonString(PutJsonKey(at, "close_line"), close);
      }
      EndJsonRecord(at);
      continue;
    }
    AddNumberCell(table, c.index);
    AddNumberCell(table, r.openOffset);
    AddNumberCell(table, r.closeOffset);
    AddTimeSpanCells(table, r.startTime, r.duration);
    after.clear();
    if (command.lines && command.format == OutputFormat::Tsv) {
      AddLineCell(table, textAt(r.openOffset));
      AddLineCell(table, textAt(r.closeOffset));
    } else if (command.lines) {
      after = "    open:  " + EscapeLineText(textAt(r.openOffset)) +
              "\n    close: " + EscapeLineText(textAt(r.closeOffset)) + "\n";
    }
    EndRow(table, after);
  }
  if (command.format == OutputFormat::Json) {
    FinishJsonRecords(Json{{"warnings", WarningsJson(warnings)}});
    return 0;
  }
  FinishTable(table);
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    WriteOut(CountLine(list.recordCount, " records in log"));
  }
  WriteWarnings(command.format, warnings);
  return 0;
}

int RunMatchCommand(const InspectCommand& command) {
  const DryRunSetting setting = RunSettingOf(command, command.operands);
  TableWriter table;
  if (command.summary) {
    // Only the counts and the warnings: no record is written.
  } else if (command.format == OutputFormat::Json) {
    StartJsonRecords();
  } else {
    StartTable(
        table, command.format,
        WithTimeSpan(
            {IndexColumn},
            {{"takes", true}, {"open_offset", false}, {"close_offset", false}, {"changes", true}}));
  }
  // After the first batch's worth of records (and once the widths are set),
  // the records go in batches to formatting threads, each with a table of
  // its own; a small history needs no thread.
  const size_t workers = command.summary ? 0 : FormatWorkerCount();
  std::vector<MatchWorker> work(workers);
  FormatPool pool;
  bool pooled = false;
  size_t slot = 0;
  const auto startPool = [&] {
    StartFormatPool(pool, workers, [&](size_t s, ByteText& out) {
      MatchWorker& worker = work[s];
      worker.table.out = &out;
      for (const MatchRow& row : worker.batch.rows) {
        FormatMatchRow(command.format, worker.table, out, worker.takeText, row,
                       worker.batch.takes.data() + row.firstTake);
      }
    });
  };
  ByteText takes;
  DryRunSink sink;
  if (!command.summary) {
    sink = [&](const DryRunRecord& r) {
      const MatchRow row = {.index = r.index,
                            .before = r.before,
                            .openOffset = r.openOffset,
                            .closeOffset = r.closeOffset,
                            .changes = DryRunChanges(r),
                            .firstTake = 0,
                            .takeCount = r.takeCount};
      if (!pooled) {
        FormatMatchRow(command.format, table, StandardOutputBytes, takes, row, r.takes);
        pooled = workers > 0 && r.index + 1 >= MatchBatchRows &&
                 (command.format == OutputFormat::Json || table.widthsSet);
        if (pooled) {
          for (MatchWorker& worker : work) worker.table = table;
          startPool();
          slot = NextFormatSlot(pool);
        }
        return;
      }
      MatchBatch& batch = work[slot].batch;
      batch.rows.push_back(row);
      batch.rows.back().firstTake = batch.takes.size();
      batch.takes.insert(batch.takes.end(), r.takes, r.takes + r.takeCount);
      if (batch.rows.size() == MatchBatchRows) {
        SubmitFormatSlot(pool, slot);
        slot = NextFormatSlot(pool);
        work[slot].batch.rows.clear();
        work[slot].batch.takes.clear();
      }
    };
  }
  const DryRunAnalysis run = MakeDryRun(setting.words.files, command.reader, command.today, sink);
  if (pooled) {
    if (!work[slot].batch.rows.empty()) SubmitFormatSlot(pool, slot);
    FinishFormatPool(pool);
  }
  const std::vector<DryRunWarning> warnings = DryRunWarnings(
      setting, run, FindDateAdvice(setting.words.files, command.reader, run, command.today));

  if (command.summary) {
    WriteMatchCounts(command.format, run, warnings);
  } else if (command.format == OutputFormat::Json) {
    FinishJsonRecords(Json{{"counts", CountsJson(run)}, {"warnings", WarningsJson(warnings)}});
  } else if (command.format == OutputFormat::Text) {
    FinishTable(table);
    WriteOut("\n");
    WriteMatchCounts(command.format, run, warnings);
  } else {
    WriteWarnings(command.format, warnings);
  }
  return 0;
}

int RunDiffCommand(const InspectCommand& command) {
  JsonRecords json;
  TableWriter table;
  if (command.format == OutputFormat::Json) {
    StartJsonRecords();
  } else {
    StartTable(table, command.format,
               {IndexColumn,
                {"old_open_offset", false},
                {"old_close_offset", false},
                {"new_open_offset", false},
                {"new_close_offset", false},
                {"other_bytes_changed", true}});
  }
  const HistoryDifference difference =
      CompareHistoryFiles(command.operands[0], command.operands[1], [&](const RecordDifference& r) {
        if (command.format == OutputFormat::Json) {
          char* at = StartJsonRecord(json, JsonNumbersRoom, static_cast<int64_t>(r.index));
          at = PutJsonNumber(at, "old_open_offset", r.before.openOffset);
          at = PutJsonNumber(at, "old_close_offset", r.before.closeOffset);
          at = PutJsonNumber(at, "new_open_offset", r.after.openOffset);
          at = PutJsonNumber(at, "new_close_offset", r.after.closeOffset);
          at = PutJsonBool(at, "other_bytes_changed", r.otherBytes);
          EndJsonRecord(at);
        } else {
          AddNumberCell(table, static_cast<int64_t>(r.index));
          AddNumberCell(table, r.before.openOffset);
          AddNumberCell(table, r.before.closeOffset);
          AddNumberCell(table, r.after.openOffset);
          AddNumberCell(table, r.after.closeOffset);
          AddCell(table, r.otherBytes ? "yes" : "no");
          EndRow(table);
        }
      });
  const int status = HistoryFilesDiffer(difference) ? 1 : 0;

  if (command.format == OutputFormat::Json) {
    FinishJsonRecords(Json{{"length_changed", difference.beforeSize != difference.afterSize},
                           {"signature_changed", difference.signature},
                           {"trailing_bytes_changed", difference.trailingBytes},
                           {"before_length", difference.beforeSize},
                           {"after_length", difference.afterSize}});
    return status;
  }
  if (command.format == OutputFormat::Text && status == 0) {
    // No record differs, so the table has written nothing yet.
    WriteOut("The files are the same.\n");
    return status;
  }
  FinishTable(table);
  if (command.format == OutputFormat::Text) {
    WriteOut("\n");
    std::string text = std::to_string(difference.differing) + " records differ.\n";
    if (!ChangedBeyondOffsets(difference)) {
      text +=
          "Nothing changed outside bytes 28-35 of a record, in the length or in the signature.\n";
    } else {
      std::vector<std::string> parts, other;
      for (uint64_t index : difference.otherBytesRecords) other.push_back(std::to_string(index));
      if (difference.otherBytesCount > other.size()) {
        other.push_back("and " + std::to_string(difference.otherBytesCount - other.size()) +
                        " more");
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
  TimelineAnalysis analysis;
  // Room for the history's records at once, so that a large history is not
  // copied as the list grows (and never more than the file can hold).
  const FileLook history = LookAtFile(files.history);
  if (history.regular) {
    analysis.records.reserve(std::min<uint64_t>(history.size / HistoryRecordSize, 1u << 26));
  }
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
