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

// Turns the arguments into one InspectCommand with CLI11, or reports why it cannot. The options of
// five subcommands are bound to shared local values and to fields of the command; parsing fills
// them, and the values of the subcommand that was used are then turned into its action, operands,
// format, reader and date. Help and version requests end with status 0, while rejected input goes
// through EndWithCommandTrouble, which adds a pointer to the matching help. The bindings are
// references, so the values must outlive the parse.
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

// What the words of the command line are read into: the options every
// subcommand has and those of the subcommands that read a log, then the
// operands, each subcommand's in its own order.
struct CommandWords {
  std::string format = "text";
  std::string as = "brellin";
  std::string today;
  bool todayGiven = false;
  bool outputGiven = false;  // timeline --output, perhaps with an empty name
  std::string log, history, language, before, after;
};

// A subcommand's parser, the action it asks for, and the options that read
// its operands, in their order, each with the word it reads.
struct Subcommand {
  CLI::App* parser;
  InspectAction action;
  std::vector<std::pair<const CLI::Option*, const std::string*>> operands;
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
  // The option is returned so that the caller can ask after the parse whether the operand was
  // given. It is not required, and the default name appears only in the help text: nothing here
  // stores it in `language`.
  return command
      ->add_option("LANGUAGE", language,
                   std::string("the language file (default: ") + DefaultLanguageFileName + ")")
      ->type_name("FILE");
}

void AddFormatOption(CLI::App* command, CommandWords& words) {
  command
      ->add_option("--format", words.format,
                   "text: an aligned table for people; tsv: tab-separated, a header row first; "
                   "json: one document")
      ->check(CLI::IsMember({"text", "tsv", "json"}))
      ->type_name("FORMAT")
      ->capture_default_str();
}

void AddLogOptions(CLI::App* command, CommandWords& words) {
  command
      ->add_option("--as", words.as,
                   "the program to follow: brellin (block line reader: CR, LF or CR LF ends a "
                   "line) or brel-2 (text line reader: CR or CR LF ends a line, 0x1A the log)")
      ->check(CLI::IsMember({"brellin", "brel-2"}))
      ->type_name("PROGRAM")
      ->capture_default_str();
  command
      ->add_option("--today", words.today,
                   "the date YYYY-MM-DD that the year of a log line is inferred from "
                   "(default: today)")
      ->type_name("DATE")
      ->each([&words](const std::string&) { words.todayGiven = true; });
}

// The LOG operand of a command that reads a log.
CLI::Option* AddLogOperand(CLI::App* command, std::string& log) {
  return command->add_option("LOG", log, "the log")->required()->type_name("FILE");
}

Subcommand AddHistoryCommand(CLI::App& app, CommandWords& words) {
  CLI::App* parser = app.add_subcommand(
      "history", "List every record of a history file: its time span and its two log offsets.");
  const CLI::Option* history = parser->add_option("HISTORY", words.history, "the history file")
                                   ->required()
                                   ->type_name("FILE");
  AddFormatOption(parser, words);
  return {parser, InspectAction::History, {{history, &words.history}}};
}

Subcommand AddSpansCommand(CLI::App& app, CommandWords& words, InspectCommand& command) {
  CLI::App* parser =
      app.add_subcommand("spans", "List the log records a run would build from a log.");
  const CLI::Option* log = AddLogOperand(parser, words.log);
  const CLI::Option* language = AddLanguageOperand(parser, words.language);
  parser->add_flag("--lines", command.lines, "show the opening and closing lines too");
  AddFormatOption(parser, words);
  AddLogOptions(parser, words);
  return {parser, InspectAction::Spans, {{log, &words.log}, {language, &words.language}}};
}

Subcommand AddMatchCommand(CLI::App& app, CommandWords& words, InspectCommand& command) {
  CLI::App* parser = app.add_subcommand(
      "match", "Dry run: what a run would write into each history record, and its counts.");
  const CLI::Option* log = AddLogOperand(parser, words.log);
  const CLI::Option* history = AddHistoryOperand(parser, words.history);
  const CLI::Option* language = AddLanguageOperand(parser, words.language);
  parser->add_flag("--summary", command.summary, "print only the counts and the warnings");
  AddFormatOption(parser, words);
  AddLogOptions(parser, words);
  return {parser,
          InspectAction::Match,
          {{log, &words.log}, {history, &words.history}, {language, &words.language}}};
}

Subcommand AddDiffCommand(CLI::App& app, CommandWords& words) {
  CLI::App* parser = app.add_subcommand(
      "diff",
      "List the records in which two history files differ, and any change a run never makes.");
  const CLI::Option* before = parser->add_option("BEFORE", words.before, "the history file before")
                                  ->required()
                                  ->type_name("FILE");
  const CLI::Option* after = parser->add_option("AFTER", words.after, "the history file after")
                                 ->required()
                                 ->type_name("FILE");
  AddFormatOption(parser, words);
  return {parser, InspectAction::Diff, {{before, &words.before}, {after, &words.after}}};
}

Subcommand AddTimelineCommand(CLI::App& app, CommandWords& words, InspectCommand& command) {
  CLI::App* parser = app.add_subcommand(
      "timeline",
      "Draw the dry run as an SVG picture: the log's spans over the history's records on one "
      "time axis.");
  const CLI::Option* log = AddLogOperand(parser, words.log);
  const CLI::Option* history = AddHistoryOperand(parser, words.history);
  const CLI::Option* language = AddLanguageOperand(parser, words.language);
  parser
      ->add_option("--from", command.from,
                   "show from this time on: YYYY-MM-DD (its start) or YYYY-MM-DD HH:MM[:SS]")
      ->type_name("TIME");
  parser
      ->add_option("--to", command.to,
                   "show up to this time: YYYY-MM-DD (its end) or YYYY-MM-DD HH:MM[:SS]")
      ->type_name("TIME");
  parser
      ->add_option("--output", command.output,
                   "write the picture to this file instead of standard output (-: standard "
                   "output)")
      ->type_name("FILE")
      ->each([&words](const std::string&) { words.outputGiven = true; });
  AddLogOptions(parser, words);
  return {parser,
          InspectAction::Timeline,
          {{log, &words.log}, {history, &words.history}, {language, &words.language}}};
}

// Ends the program for what parsing the command line threw: the --help or
// --version text, printed by CLI11, with status 0; else the trouble, naming
// the subcommand that was being read, if any, and the first unknown option
// among the words it did not expect.
[[noreturn]] void EndParse(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv,
                           InspectCommand& command) {
  if (error.get_exit_code() == 0) {
    app.exit(error, std::cout, std::cerr);
    std::cout.flush();
    FinishOutput();
    std::exit(0);
  }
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

// The options' words as the command takes them; ends the program where one
// names nothing it can take.
void TakeOptionWords(InspectCommand& command, const CommandWords& words) {
  // "-" is standard output, as it is to most tools; an empty name names no
  // file, however it was given.
  if (words.outputGiven && command.output.empty()) {
    EndWithCommandTrouble(command, "--output: an empty name names no file");
  }
  if (command.output == "-") command.output.clear();
  command.format = words.format == "json"  ? OutputFormat::Json
                   : words.format == "tsv" ? OutputFormat::Tsv
                                           : OutputFormat::Text;
  command.reader = words.as == "brel-2" ? LineReaderKind::Text : LineReaderKind::Block;
  if (words.todayGiven) {
    if (!ReadCalendarDate(words.today, command.today)) {
      EndWithCommandTrouble(command, "--today: '" + words.today +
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
}

}  // namespace

// The subcommand must be set in `command` before this call: it labels the message and selects the
// help that the hint points to. While it is empty, the label is "command line" and the hint names
// the general help.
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
  CommandWords words;
  // In the order --help lists them.
  const Subcommand subcommands[] = {
      AddHistoryCommand(app, words), AddSpansCommand(app, words, command),
      AddMatchCommand(app, words, command), AddDiffCommand(app, words),
      AddTimelineCommand(app, words, command)};
  LayOutHelp(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    EndParse(app, error, argc, argv, command);
  }
  // The operands given, in their order; one left out leaves no place.
  for (const Subcommand& sub : subcommands) {
    if (!sub.parser->parsed()) continue;
    command.action = sub.action;
    command.subcommand = sub.parser->get_name();
    for (const auto& [option, word] : sub.operands) {
      if (option->count() > 0) command.operands.push_back(*word);
    }
  }
  TakeOptionWords(command, words);
  return command;
}
