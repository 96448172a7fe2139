// brel-inspect's timeline: a dry run drawn as one self-contained SVG picture.
// The log's spans lie in an upper lane and the history's records in a lower
// one, each a bar from its start to its end on one time axis, with a
// connector from each record to every span it takes and a colour for how
// each fared under the matching rule. Past TimelineBarLimit items in view
// the lanes become density strips: for each column, how many spans and
// records of each state start there, as a shade. The picture has no script
// and refers to no font, link or image outside itself.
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

// A span kept to be drawn as a bar.
struct TimelineSpan {
  int32_t index;       // in the log
  EpochSeconds start;  // 0 when no opening line came first, or its time did not decode
  int32_t duration;
  uint32_t openOffset;
  uint32_t closeOffset;
  TimelineSpanState state;
  int64_t offeredTo;  // the record that examined it (and took it, when Matched), or -1
};

// A record kept to be drawn as a bar.
struct TimelineRecord {
  uint64_t index;  // in the history
  EpochSeconds start;
  int32_t duration;
  uint32_t openOffset;  // the two offsets after a run
  uint32_t closeOffset;
  uint64_t takeCount;    // how many spans it takes (each span is taken at most once)
  uint32_t firstTake;    // index in TimelineAnalysis::titleTakes of the first it names
  uint32_t namedTakes;   // how many of its takes its title names, at most TimelineNamedTakes
  int64_t startsBefore;  // out of time order: an earlier record it starts before, or -1
};

// A connector: a record drawn as a bar takes a span drawn as a bar.
struct TimelineTake {
  uint64_t record;
  int32_t span;
};

// More spans and records than this in view are drawn as density strips.
constexpr size_t TimelineBarLimit = 2000;

// The takes a record's title names; the rest it counts.
constexpr size_t TimelineNamedTakes = 10;

// The density strips: three of the spans' states, then the records that take
// a span, that take nothing, and that are out of time order.
constexpr size_t TimelineStripCount = 6;

// The counts of the density strips, per column of a round width in seconds
// (a second, a minute, an hour, a day, a week and so on), the columns aligned
// on multiples of that width from Monday 1970-01-05. The width grows,
// merging neighbours, whenever the columns with a count would no longer fit
// the plot's columns, so the bins take the same room for any number of
// items.
struct TimelineBins {
  size_t step = 0;     // index in the widths
  bool empty = true;   // no count yet: first and the range below are unset
  int64_t first = 0;   // the column of counts[.][0]
  int64_t lowest = 0;  // the first and the last column with a count
  int64_t highest = 0;
  std::vector<uint64_t> counts[TimelineStripCount];  // one per column of the plot each
  uint64_t leftEdge[TimelineStripCount] = {};        // spans from time 0: the window's first column
};

// What the picture keeps of the dry run, within a bound of its own whatever
// the size of the log and the history: counts, the window's bounds, the
// spans, records and connectors in view while there are no more than
// TimelineBarLimit of them, and the density bins of all in view.
struct TimelineAnalysis {
  // The window's given bounds, in seconds on the log's clock.
  bool fromGiven = false;
  int64_t from = 0;
  bool toGiven = false;
  int64_t to = 0;
  // The earliest start and the latest end of every item (a span's time 0
  // aside), for a bound not given.
  int64_t low = INT64_MAX;
  int64_t high = INT64_MIN;
  uint64_t spanCount = 0;
  uint64_t recordCount = 0;
  uint64_t matchCount = 0;
  uint64_t matchedRecords = 0;  // records that take a span
  uint64_t spansInView = 0;
  uint64_t recordsInView = 0;
  bool barsKept = true;                 // false once more than TimelineBarLimit are in view
  std::vector<TimelineSpan> spans;      // in log order
  std::vector<TimelineRecord> records;  // in file order
  std::vector<TimelineTake> takes;      // between the kept records and spans
  std::vector<int32_t> titleTakes;      // the takes the kept records' titles name
  TimelineBins bins;
  // The walk over the log's spans, which follows the records' cursor.
  LogCursor cursor{};
  bool cursorStarted = false;
  EpochSeconds latestStart = 0;  // the latest start of the records so far
  int64_t latestRecord = -1;     // the record with that start, or -1
};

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

// An empty analysis for the window of `options`: an item is in view when it
// ends no earlier than the window's given start and starts no later than its
// given end.
TimelineAnalysis StartTimelineAnalysis(const TimelineOptions& options);

// Adds a history record as the dry run hands it on, in file order, with the
// spans it was offered (from the log list it names). A record is out of time
// order when it starts before the latest start of the records before it;
// `startsBefore` names the record with that start.
void AddTimelineRecord(TimelineAnalysis& analysis, const DryRunRecord& record);

// Adds the log's spans that no record was offered (Unoffered), once every
// record has been added.
void AddTimelineSpans(TimelineAnalysis& analysis, const LogRecordList& log);

// The SVG document, scaled to the width of the window it is shown in. Without
// given bounds it shows every span and record, except that a span from time
// 0 is drawn from the left edge rather than from 1970. Every span's element
// has the class "span", every record's "record", every connector's "match",
// the first two with their state ("matched", "unused", "unoffered";
// "matched", "missed"), "time-zero" for a span from time 0 and
// "out-of-order" for a record out of time order (drawn with an element of
// the class "out-of-order-mark" around it), and each has a <title> child.
// Density strips are elements of the class "span-density" or
// "record-density" with the state and a data-count attribute.
std::string DrawTimeline(const TimelineAnalysis& analysis, const TimelineOptions& options);

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (or with a
// 'T' for the blank) as seconds on the log's clock. A date alone is the start
// of its day, or with `endOfDay` the start of the next. False for anything
// else.
bool ReadTimelineTime(const std::string& text, bool endOfDay, int64_t& seconds);
