// The log scan of brel-inspect: the log phase's scan, through the line reader
// of the program it follows, without the phase line. The only unit of
// brel-inspect that drives a line reader.
#pragma once

#include <string>
#include <vector>

#include "language/language_phase.h"
#include "logscan/log_record_list.h"

// Whose line reader to follow: brellin's block reader or brel-2's text reader.
enum class LineReaderKind { Block, Text };

// The texts of the lines at a log record's two offsets, each as the reader
// delivered it (at most 255 bytes, no line end). A record with no opening line
// before it has open offset 0, and its open text is the log's first line.
struct SpanLines {
  std::string open;
  std::string close;
};

// Scans the named log as a run's log phase does and returns the list of its
// records; when `lines` is given, also the texts of each record's two lines,
// one entry per record. Ends the run as the phase does: with 9 when the log
// gives no record, with 201 for an opening or closing line past 4 GiB.
LogRecordList ScanLog(const std::string& logFileName, const LanguageTexts& texts,
                      LineReaderKind reader, std::vector<SpanLines>* lines);
