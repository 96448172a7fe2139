// brel-inspect's command line.
#include "inspect/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/calendar_date.h"
#include "inspect/end_report.h"
#include "inspect/help_layout.h"
#include "inspect/run_words.h"

namespace {

std::string HelpHint(const std::string& subcommand) {
  return "Try 'brel-inspect" + (subcommand.empty() ? "" : " " + subcommand) +
         " --help' for more information.";
}

// The first option-like word ("-x", "--xyz") that CLI11 names in an error
// about arguments it did not expect; empty when none is.
std::string UnknownOptionAmong(const std::string& message) {
  const size_t colon = message.find(": ");
  if (colon == std::string::npos) return "";
  std::istringstream words(message.substr(colon + 2));
  for (std::string word; words >> word;) {
    if (word.size() > 1 && word[0] == '-') return word;
  }
  return "";
}

// The number of one-byte edits (insert, delete, replace) that turn `a` into
// `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What an unknown option `word` of `command` may have been meant as: the
// long option it begins ("-o" is taken as the start of a long name), or for
// four letters or more one a slip of two bytes away. Empty when none is
// near, or more than one.
std::string MeantOption(const CLI::App& command, const std::string& word) {
  const std::string typed = word.substr(word.find_first_not_of('-'));
  if (typed.empty()) return "";
  std::string near;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      if (name.starts_with(typed) ||
          (word.starts_with("--") && typed.size() >= 4 && EditDistance(typed, name) <= 2)) {
        if (!near.empty()) return "";  // more than one: no guess
        near = "--" + name;
      }
    }
  }
  return near;
}

// The options every subcommand has, and those of the subcommands that read a
// log.
struct OptionValues {
  std::string format = "text";
  std::string as = "brellin";
  std::string today;
  bool todayGiven = false;
};

// The HISTORY operand of a command that predicts a run. It may be left out
// as a run's second argument may: the operands are cut into the run's words
// as the run cuts its arguments, so one LOG holding a blank may name both
// files, and too few words are the run's usage text.
CLI::Option* AddHistoryOperand(CLI::App* command, std::string& history) {
  return command
      ->add_option("HISTORY", history,
                   "the history file (the run cuts the names into words: one LOG with a blank "
                   "names both)")
      ->type_name("FILE");
}

// The optional LANGUAGE operand of a command that reads a log.
CLI::Option* AddLanguageOperand(CLI::App* command, std::string& language) {
  return command
      ->add_option("LANGUAGE", language,
                   std::string("the language file (default: ") + DefaultLanguageFileName + ")")
      ->type_name("FILE");
}

void AddFormatOption(CLI::App* command, OptionValues& values) {
  command
      ->add_option("--format", values.format,
                   "text: an aligned table for people; tsv: tab-separated, a header row first; "
                   "json: one document")
      ->check(CLI::IsMember({"text", "tsv", "json"}))
      ->type_name("FORMAT")
      ->capture_default_str();
}

void AddLogOptions(CLI::App* command, OptionValues& values) {
  command
      ->add_option("--as", values.as,
                   "the program to follow: brellin (block line reader: CR, LF or CR LF ends a "
                   "line) or brel-2 (text line reader: CR or CR LF ends a line, 0x1A the log)")
      ->check(CLI::IsMember({"brellin", "brel-2"}))
      ->type_name("PROGRAM")
      ->capture_default_str();
  command
      ->add_option("--today", values.today,
                   "the date YYYY-MM-DD that the year of a log line is inferred from "
                   "(default: today)")
      ->type_name("DATE")
      ->each([&values](const std::string&) { values.todayGiven = true; });
}

}  // namespace

void EndWithCommandTrouble(const InspectCommand& command, const std::string& what) {
  EndWithTrouble(command.subcommand.empty() ? "command line" : command.subcommand,
                 what + "\n" + HelpHint(command.subcommand));
}

InspectCommand ParseInspectCommand(int argc, char** argv) {
  CLI::App app{
      "Shows what brellin and brel-2 did, or would do, to a history file, by the same rules. "
      "Only reads files, but for the picture that timeline --output writes.",
      "brel-inspect"};
  app.set_version_flag("--version", "brel-inspect 1.0");
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0, or for diff 0 when the files are the same and 1 when they differ; "
      "2 on trouble.");

  InspectCommand command;
  OptionValues values;
  std::string log, history, language, before, after;

  CLI::App* historyCommand =
      app.add_subcommand("history",
                         "List every record of a history file: its time span and its "
                         "two log offsets.");
  historyCommand->add_option("HISTORY", history, "the history file")->required()->type_name("FILE");
  AddFormatOption(historyCommand, values);

  CLI::App* spansCommand =
      app.add_subcommand("spans", "List the log records a run would build from a log.");
  spansCommand->add_option("LOG", log, "the log")->required()->type_name("FILE");
  CLI::Option* spansLanguage = AddLanguageOperand(spansCommand, language);
  spansCommand->add_flag("--lines", command.lines, "show the opening and closing lines too");
  AddFormatOption(spansCommand, values);
  AddLogOptions(spansCommand, values);

  CLI::App* matchCommand = app.add_subcommand(
      "match", "Dry run: what a run would write into each history record, and its counts.");
  matchCommand->add_option("LOG", log, "the log")->required()->type_name("FILE");
  CLI::Option* matchHistory = AddHistoryOperand(matchCommand, history);
  CLI::Option* matchLanguage = AddLanguageOperand(matchCommand, language);
  matchCommand->add_flag("--summary", command.summary, "print only the counts and the warnings");
  AddFormatOption(matchCommand, values);
  AddLogOptions(matchCommand, values);

  CLI::App* diffCommand = app.add_subcommand(
      "diff",
      "List the records in which two history files differ, and any change a run never "
      "makes.");
  diffCommand->add_option("BEFORE", before, "the history file before")
      ->required()
      ->type_name("FILE");
  diffCommand->add_option("AFTER", after, "the history file after")->required()->type_name("FILE");
  AddFormatOption(diffCommand, values);

  CLI::App* timelineCommand = app.add_subcommand(
      "timeline",
      "Draw the dry run as an SVG picture: the log's spans over the history's records on one "
      "time axis.");
  timelineCommand->add_option("LOG", log, "the log")->required()->type_name("FILE");
  CLI::Option* timelineHistory = AddHistoryOperand(timelineCommand, history);
  CLI::Option* timelineLanguage = AddLanguageOperand(timelineCommand, language);
  timelineCommand
      ->add_option("--from", command.from,
                   "show from this time on: YYYY-MM-DD (its start) or YYYY-MM-DD HH:MM[:SS]")
      ->type_name("TIME");
  timelineCommand
      ->add_option("--to", command.to,
                   "show up to this time: YYYY-MM-DD (its end) or YYYY-MM-DD HH:MM[:SS]")
      ->type_name("TIME");
  CLI::Option* timelineOutput =
      timelineCommand
          ->add_option("--output", command.output,
                       "write the picture to this file instead of standard output (-: standard "
                       "output)")
          ->type_name("FILE");
  AddLogOptions(timelineCommand, values);

  LayOutHelp(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      app.exit(error, std::cout, std::cerr);
      std::cout.flush();
      FinishOutput();
      std::exit(0);
    }
    // The message names the subcommand that was being read, if any, and the
    // first unknown option among the words it did not expect.
    const CLI::App* read = nullptr;
    for (const CLI::App* sub : app.get_subcommands()) {
      command.subcommand = sub->get_name();
      read = sub;
    }
    std::string what = error.what();
    const std::string word = UnknownOptionAmong(what);
    if (command.subcommand.empty() && argc > 1) {
      const std::string first = argv[1];
      what = first[0] == '-' && first.size() > 1
                 ? "unknown option " + first + ": a subcommand comes first, its options after it"
                 : "'" + first + "' is not a subcommand: history, spans, match, diff or timeline";
    } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !word.empty()) {
      const std::string meant = read != nullptr ? MeantOption(*read, word) : "";
      what = "unknown option " + word + (meant.empty() ? "" : " (did you mean " + meant + "?)");
    }
    EndWithCommandTrouble(command, what);
  }

  if (historyCommand->parsed()) {
    command.action = InspectAction::History;
    command.subcommand = "history";
    command.operands = {history};
  } else if (spansCommand->parsed()) {
    command.action = InspectAction::Spans;
    command.subcommand = "spans";
    command.operands = {log};
    if (spansLanguage->count() > 0) command.operands.push_back(language);
  } else if (matchCommand->parsed()) {
    command.action = InspectAction::Match;
    command.subcommand = "match";
    command.operands = {log};
    if (matchHistory->count() > 0) command.operands.push_back(history);
    if (matchLanguage->count() > 0) command.operands.push_back(language);
  } else if (timelineCommand->parsed()) {
    command.action = InspectAction::Timeline;
    command.subcommand = "timeline";
    command.operands = {log};
    if (timelineHistory->count() > 0) command.operands.push_back(history);
    if (timelineLanguage->count() > 0) command.operands.push_back(language);
    // "-" is standard output, as it is to most tools; an empty name names no
    // file, however it was given.
    if (timelineOutput->count() > 0 && command.output.empty()) {
      EndWithCommandTrouble(command, "--output: an empty name names no file");
    }
    if (command.output == "-") command.output.clear();
  } else {
    command.action = InspectAction::Diff;
    command.subcommand = "diff";
    command.operands = {before, after};
  }
  command.format = values.format == "json"  ? OutputFormat::Json
                   : values.format == "tsv" ? OutputFormat::Tsv
                                            : OutputFormat::Text;
  command.reader = values.as == "brel-2" ? LineReaderKind::Text : LineReaderKind::Block;
  if (values.todayGiven) {
    if (!ReadCalendarDate(values.today, command.today)) {
      EndWithCommandTrouble(command, "--today: '" + values.today +
                                         "' is not a date that exists, of the form YYYY-MM-DD");
    }
    command.todayGiven = true;
  }
  // history and diff take their names whole; spans and match cut theirs as a
  // run would, and an empty one among them shifts the others.
  if (command.action == InspectAction::History || command.action == InspectAction::Diff) {
    const char* names[] = {command.action == InspectAction::History ? "HISTORY" : "BEFORE",
                           "AFTER"};
    for (size_t i = 0; i < command.operands.size(); ++i) {
      if (command.operands[i].empty()) {
        EndWithCommandTrouble(command,
                              std::string(names[i]) + " is an empty name: it names no file");
      }
    }
  }
  return command;
}
