// brel-inspect's five subcommands: each reads its files (through the library
// units of the two programs, for reading only), writes its report on standard
// output in the chosen format and returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "inspect/command_line.h"

// Ends the program before anything is written when standard output or
// standard error is a regular file that one of `inputs` names (the same file
// under any name): brel-inspect only reads its inputs. The report goes to
// standard error unless that is such a file, then to standard output unless
// that is one too; else nowhere, and the status tells.
void RefuseOutputsAmongInputs(const std::vector<std::string>& inputs);

// history HISTORY: every record with its time span and its two offsets, then
// the count of records and of trailing bytes.
int RunHistoryCommand(const InspectCommand& command);

// spans LOG [LANGUAGE]: the log records a run would build.
int RunSpansCommand(const InspectCommand& command);

// match LOG HISTORY [LANGUAGE]: the dry run, its three counts, and why
// nothing matched when nothing did.
int RunMatchCommand(const InspectCommand& command);

// diff BEFORE AFTER: the records whose bytes differ; 0 when the files are the
// same, 1 when they differ.
int RunDiffCommand(const InspectCommand& command);

// timeline LOG HISTORY [LANGUAGE]: the dry run drawn as an SVG picture, on
// standard output or in the file of --output.
int RunTimelineCommand(const InspectCommand& command);
