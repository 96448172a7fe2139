// The warnings of a dry run: each way a run would silently go wrong, or
// silently do less than its user expects, that the dry run's analysis shows.
// Plain data, found from plain data: the setting, the dry run's analysis and
// the advice, so that every subcommand that predicts a run gives the same
// warnings in its own format, and none of them reads a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/calendar_date.h"
#include "inspect/date_advice.h"
#include "inspect/dry_run.h"
#include "inspect/run_words.h"

// A field that locates a warning: a number, a text, or nothing (a record
// that does not exist, shown as null in JSON).
struct WarningField {
  enum class Kind { Number, Text, Null };
  std::string name;
  Kind kind = Kind::Number;
  int64_t number = 0;
  std::string text;
};

struct DryRunWarning {
  std::string kind;  // names_cut, history_out_of_order, ...
  std::string message;
  std::vector<WarningField> fields;
};

// What the run's files look like they are made for (inspect/file_kinds.h),
// where that is not their role.
struct FileLooks {
  bool languageLikeHistory = false;  // the language file looks like a history
  uint64_t languageSize = 0;         // then its length
  bool logLikeLanguage = false;      // the log looks like a language file
  uint64_t logStrings = 0;           // then the NUL bytes of its first block
  bool historyLikeLanguage = false;  // the history looks like a language file
  uint64_t historyStrings = 0;       // then the NUL bytes of its first block
  bool logReadAsOneLine = false;     // brel-2 would read the log as a few long lines
  uint64_t logExamined = 0;          // then the bytes of its first block looked at
  uint64_t logLineFeeds = 0;         // and the line feeds among them
};

// What the warnings are found from: the operands as given, the words and
// files the run would use, what those files look like, the program followed
// and the date the year of a log line is inferred from.
struct DryRunSetting {
  std::vector<std::string> operands;
  RunWords words;
  FileLooks looks;
  LineReaderKind program = LineReaderKind::Block;
  CalendarDate today = {};
};

// The names_cut warning when the run's files are not the operands; none
// otherwise. Needs no dry run: it is known before any file is read.
std::vector<DryRunWarning> NamesCutWarnings(const DryRunSetting& setting);

// The warnings of files that look made for another role:
// language_looks_like_history, log_looks_like_language and
// history_looks_like_language. Needs no dry run; they explain a run that
// fails too.
std::vector<DryRunWarning> FileLooksWarnings(const DryRunSetting& setting);

// The warnings the log alone shows, in this order: names_cut, the
// FileLooksWarnings; one_line_log (brel-2 only); span_without_opening (one per
// span, with the record that takes it when the history was read);
// span_without_closing_time; spans_out_of_order; spans_on_one_line (but
// where one_line_log explains it).
std::vector<DryRunWarning> LogWarnings(const DryRunSetting& setting,
                                       const DryRunAnalysis& analysis);

// Every warning: LogWarnings, then history_out_of_order,
// history_trailing_bytes, no_match when nothing matches, and the advice of
// another date (inspect/date_advice.h): years_apart or better_date.
std::vector<DryRunWarning> DryRunWarnings(const DryRunSetting& setting,
                                          const DryRunAnalysis& analysis, const DateAdvice& advice);

// The text of a warning for people: "warning: " and its message.
std::string WarningLine(const DryRunWarning& warning);
