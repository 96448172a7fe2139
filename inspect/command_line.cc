// brel-inspect's command line.
#include "inspect/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "inspect/calendar_date.h"
#include "inspect/end_report.h"
#include "inspect/help_layout.h"

namespace {

constexpr const char* DefaultLanguageFile = "ORVANE.LNG";

// The options every subcommand has, and those of the subcommands that read a
// log.
struct OptionValues {
  std::string format = "text";
  std::string as = "brellin";
  std::string today;
  bool todayGiven = false;
};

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

InspectCommand ParseInspectCommand(int argc, char** argv) {
  CLI::App app{
      "Shows what brellin and brel-2 did, or would do, to a history file, by the same rules. "
      "Only reads files.",
      "brel-inspect"};
  app.set_version_flag("--version", "brel-inspect 1.0");
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0, or for diff 0 when the files are the same and 1 when they differ; "
      "2 on trouble.");

  InspectCommand command;
  OptionValues values;
  std::string log, history, language = DefaultLanguageFile, before, after;

  CLI::App* historyCommand =
      app.add_subcommand("history",
                         "List every record of a history file: its time span and its "
                         "two log offsets.");
  historyCommand->add_option("HISTORY", history, "the history file")->required()->type_name("FILE");
  AddFormatOption(historyCommand, values);

  CLI::App* spansCommand =
      app.add_subcommand("spans", "List the log records a run would build from a log.");
  spansCommand->add_option("LOG", log, "the log")->required()->type_name("FILE");
  spansCommand->add_option("LANGUAGE", language, "the language file")
      ->capture_default_str()
      ->type_name("FILE");
  spansCommand->add_flag("--lines", command.lines, "show the opening and closing lines too");
  AddFormatOption(spansCommand, values);
  AddLogOptions(spansCommand, values);

  CLI::App* matchCommand = app.add_subcommand(
      "match", "Dry run: what a run would write into each history record, and its counts.");
  matchCommand->add_option("LOG", log, "the log")->required()->type_name("FILE");
  matchCommand->add_option("HISTORY", history, "the history file")->required()->type_name("FILE");
  matchCommand->add_option("LANGUAGE", language, "the language file")
      ->capture_default_str()
      ->type_name("FILE");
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
    // The message names the subcommand that was being read, if any.
    std::string name = "command line", help = "brel-inspect", what = error.what();
    for (const CLI::App* sub : app.get_subcommands()) {
      name = sub->get_name();
      help += " " + name;
    }
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-') {
      what = "'" + std::string(argv[1]) + "' is not a subcommand: history, spans, match or diff";
    }
    EndWithTrouble(name, what + "\nTry '" + help + " --help' for more information.");
  }

  if (historyCommand->parsed()) {
    command.action = InspectAction::History;
    command.files = {history};
  } else if (spansCommand->parsed()) {
    command.action = InspectAction::Spans;
    command.files = {log, language};
  } else if (matchCommand->parsed()) {
    command.action = InspectAction::Match;
    command.files = {log, history, language};
  } else {
    command.action = InspectAction::Diff;
    command.files = {before, after};
  }
  command.format = values.format == "json"  ? OutputFormat::Json
                   : values.format == "tsv" ? OutputFormat::Tsv
                                            : OutputFormat::Text;
  command.reader = values.as == "brel-2" ? LineReaderKind::Text : LineReaderKind::Block;
  if (values.todayGiven) {
    if (!ReadCalendarDate(values.today, command.today)) {
      EndWithTrouble("--today",
                     "'" + values.today +
                         "' is not a date of the form YYYY-MM-DD\nTry 'brel-inspect --help' "
                         "for more information.");
    }
    command.todayGiven = true;
  }
  return command;
}
