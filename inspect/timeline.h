// brel-inspect's timeline: a dry run drawn as one self-contained SVG picture.
// The log's spans lie in an upper lane and the history's records in a lower
// one, each a bar from its start to its end on one time axis, with a
// connector from each record to every span it takes and a colour for how
// each fared under the matching rule. Past TimelineBarLimit items in view
// the lanes become density strips: for each pixel column, how many spans and
// records of each state start there. The picture has no script and refers to
// no font, link or image outside itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inspect/dry_run.h"

// What the matching pass did with a log span.
enum class TimelineSpanState {
  Matched,    // a record took it
  Unused,     // offered to a record and used up there without a match
  Unoffered,  // still unexamined when the history ran out
};

struct TimelineSpan {
  EpochSeconds start;  // 0 when no opening line came first, or its time did not decode
  int32_t duration;
  uint32_t openOffset;
  uint32_t closeOffset;
  TimelineSpanState state;
  int64_t offeredTo;  // the record that examined it (and took it, when Matched), or -1
};

struct TimelineRecord {
  EpochSeconds start;
  int32_t duration;
  uint32_t openOffset;  // the two offsets after a run
  uint32_t closeOffset;
  uint32_t firstTake;    // index in TimelineAnalysis::takes of the first span it takes
  uint32_t takeCount;    // how many spans it takes (each span is taken at most once)
  int64_t startsBefore;  // out of time order: an earlier record it starts before, or -1
};

// The dry run as the picture shows it.
struct TimelineAnalysis {
  std::vector<TimelineSpan> spans;      // in log order
  std::vector<TimelineRecord> records;  // in file order
  std::vector<int32_t> takes;           // the spans each record takes, record after record
  EpochSeconds latestStart = 0;         // the latest start of the records so far
  int64_t latestRecord = -1;            // the record with that start, or -1
};

// Adds a history record as the dry run hands it on, in file order, and marks
// the spans it was offered. A record is out of time order when it starts
// before the latest start of the records before it; `startsBefore` names the
// record with that start.
void AddTimelineRecord(TimelineAnalysis& analysis, const DryRunRecord& record);

// Adds the log's spans once every record has been added: those that no
// record was offered are Unoffered.
void AddTimelineSpans(TimelineAnalysis& analysis, const LogRecordList& log);

// More spans and records than this in view are drawn as density strips.
constexpr size_t TimelineBarLimit = 2000;

// What the picture says besides the analysis, and the window it shows.
struct TimelineOptions {
  std::string logName;  // the files, as the title names them
  std::string historyName;
  std::string today;       // the date the years of the log lines were inferred from
  bool fromGiven = false;  // the window's start, in seconds on the log's clock
  int64_t from = 0;
  bool toGiven = false;  // its end
  int64_t to = 0;
  std::vector<std::string> warnings;  // one caption paragraph each
};

// The SVG document. Without a window it shows every span and record, except
// that a span from time 0 is drawn from the left edge rather than from 1970.
// Every span's element has the class "span", every record's "record", every
// connector's "match", the first two with their state ("matched", "unused",
// "unoffered"; "matched", "missed"), "time-zero" for a span from time 0 and
// "out-of-order" for a record out of time order, and each has a <title>
// child. Density strips are elements of the class "span-density" or
// "record-density" with the state and a data-count attribute.
std::string DrawTimeline(const TimelineAnalysis& analysis, const TimelineOptions& options);

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (or with a
// 'T' for the blank) as seconds on the log's clock. A date alone is the start
// of its day, or with `endOfDay` the start of the next. False for anything
// else.
bool ReadTimelineTime(const std::string& text, bool endOfDay, int64_t& seconds);
