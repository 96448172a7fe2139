// brel-inspect's timeline picture. Its divisions: the analysis of the dry
// run; text made safe for XML; the time axis and its ticks; the bars with
// their rows and connectors; the density strips; the document around them.
#include "inspect/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "history/history_match.h"
#include "inspect/calendar_date.h"
#include "inspect/output.h"

namespace {

// The picture's frame, in the units of its view box, which a viewer scales
// to the window's width: the picture's width, the plot between the lane
// labels and the right margin, the bars' rows. Text is 20 units high at
// least, 10 pixels in a window 800 pixels wide.
constexpr double PictureWidth = 1600;
constexpr double PlotLeft = 210;
constexpr double PlotRight = 1530;
constexpr double PlotWidth = PlotRight - PlotLeft;
constexpr double BarHeight = 20;
constexpr double RowPitch = 26;
constexpr size_t MaxRows = 6;        // overlapping bars beyond this share rows
constexpr double ConnectorGap = 80;  // between the two lanes of bars
constexpr double MinBarWidth = 6;    // so that a short span still shows: 3 pixels at 800
constexpr double MarkWidth = 4;      // of the out-of-order mark around a record's bar
constexpr double StripHeight = 36;
constexpr double StripPitch = 44;
constexpr double LineHeight = 26;     // of a line of text
constexpr double MinTickGap = 150;    // units between two labelled ticks, at least
constexpr size_t CaptionWidth = 145;  // characters of a caption line, at most

// The plot's columns, one per unit of its width: at most this many density
// columns.
constexpr size_t DensityColumns = static_cast<size_t>(PlotWidth);

// The analysis: what is kept of each span and record, the density bins.

// The strips, in TimelineBins::counts.
constexpr size_t RecordStrips = 3;  // the first record strip: that take a span
constexpr size_t MissedStrip = 4;
constexpr size_t OutOfOrderStrip = 5;

// a / b rounded towards minus infinity.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// An item's time span as drawn: a wrapped end before the start is drawn at
// the start.
struct Extent {
  int64_t start;
  int64_t end;
};

Extent ExtentOf(EpochSeconds start, int32_t duration) {
  return {start, std::max<int64_t>(start, WrappingSum(start, duration))};
}

// True when the item ends no earlier than the window's given start and
// starts no later than its given end.
bool InGivenWindow(const TimelineAnalysis& analysis, const Extent& e) {
  return (!analysis.fromGiven || e.end >= analysis.from) &&
         (!analysis.toGiven || e.start <= analysis.to);
}

// The widths of a density column, each a multiple of the one before it, so
// that the columns of one width nest in those of the next; past the last,
// each is twice the one before.
constexpr int64_t BinWidths[] = {1,     2,      10,      30,      60,      120,
                                 600,   1800,   3600,    10800,   21600,   43200,
                                 86400, 604800, 2419200, 7257600, 29030400};
constexpr int64_t BinOrigin = 4 * 86400;  // Monday 1970-01-05 00:00

// The width in seconds of the density columns of step `step`.
int64_t BinWidth(size_t step) {
  constexpr size_t last = std::size(BinWidths) - 1;
  return step <= last ? BinWidths[step] : BinWidths[last] << (step - last);
}

// The column of time `t` among those of step `step`, counted from BinOrigin.
int64_t BinColumn(int64_t t, size_t step) {
  return FloorDiv(t - BinOrigin, BinWidth(step));
}

// Merges the columns into those of the next width, in place: a column never
// moves to a higher place.
void WidenBins(TimelineBins& bins) {
  const int64_t factor = BinWidth(bins.step + 1) / BinWidth(bins.step);
  const int64_t first = FloorDiv(bins.lowest, factor);
  for (std::vector<uint64_t>& counts : bins.counts) {
    for (int64_t column = bins.lowest; column <= bins.highest; ++column) {
      const uint64_t count = counts[static_cast<size_t>(column - bins.first)];
      counts[static_cast<size_t>(column - bins.first)] = 0;
      counts[static_cast<size_t>(FloorDiv(column, factor) - first)] += count;
    }
  }
  bins.step += 1;
  bins.first = first;
  bins.lowest = first;
  bins.highest = FloorDiv(bins.highest, factor);
}

// Counts an item of `strip` in the column of time `t`.
void AddToBins(TimelineBins& bins, size_t strip, int64_t t) {
  const auto columns = static_cast<int64_t>(DensityColumns);
  int64_t column = BinColumn(t, bins.step);
  if (bins.empty) {
    bins.empty = false;
    bins.first = bins.lowest = bins.highest = column;
  }
  while (std::max(bins.highest, column) - std::min(bins.lowest, column) >= columns) {
    WidenBins(bins);
    column = BinColumn(t, bins.step);
  }
  bins.lowest = std::min(bins.lowest, column);
  bins.highest = std::max(bins.highest, column);
  if (column < bins.first || column >= bins.first + columns) {
    // The counted columns moved to the middle of the room; the room outside
    // them holds only zeros, which the rotation moves round.
    const int64_t first = bins.lowest - (columns - (bins.highest - bins.lowest + 1)) / 2;
    const auto shift = static_cast<size_t>(((bins.first - first) % columns + columns) % columns);
    for (std::vector<uint64_t>& counts : bins.counts) {
      std::rotate(counts.begin(), counts.end() - static_cast<std::ptrdiff_t>(shift), counts.end());
    }
    bins.first = first;
  }
  bins.counts[strip][static_cast<size_t>(column - bins.first)] += 1;
}

// Counts an item in view in the density bins at its start, or at the
// window's given start when it starts earlier; a span from time 0 without
// a given start is counted at the window's left edge.
void CountInBins(TimelineAnalysis& analysis, size_t strip, const Extent& e, bool timeZero) {
  if (analysis.fromGiven) {
    AddToBins(analysis.bins, strip, std::max(e.start, analysis.from));
  } else if (timeZero) {
    analysis.bins.leftEdge[strip] += 1;
  } else {
    AddToBins(analysis.bins, strip, e.start);
  }
}

// Counts an item in view; past the bar limit, the bars are given back.
void CountInView(TimelineAnalysis& analysis, uint64_t& inView) {
  inView += 1;
  if (analysis.barsKept && analysis.spansInView + analysis.recordsInView > TimelineBarLimit) {
    analysis.barsKept = false;
    std::vector<TimelineSpan>().swap(analysis.spans);
    std::vector<TimelineRecord>().swap(analysis.records);
    std::vector<TimelineTake>().swap(analysis.takes);
    std::vector<int32_t>().swap(analysis.titleTakes);
  }
}

// Widens the items' range to time `t`.
void Widen(TimelineAnalysis& analysis, int64_t t) {
  analysis.low = std::min(analysis.low, t);
  analysis.high = std::max(analysis.high, t);
}

// Adds span `j` in its final state; true when it is kept as a bar.
bool AddSpan(TimelineAnalysis& analysis, int32_t j, const LogRecord& span, TimelineSpanState state,
             int64_t offeredTo) {
  analysis.spanCount += 1;
  const Extent e = ExtentOf(span.startTime, span.duration);
  if (span.startTime != 0) Widen(analysis, e.start);
  Widen(analysis, e.end);
  if (!InGivenWindow(analysis, e)) return false;
  CountInBins(analysis, static_cast<size_t>(state), e, span.startTime == 0);
  CountInView(analysis, analysis.spansInView);
  if (!analysis.barsKept) return false;
  analysis.spans.push_back(
      {j, span.startTime, span.duration, span.openOffset, span.closeOffset, state, offeredTo});
  return true;
}

// Starts the walk over the log's spans at the first.
void StartSpanWalk(TimelineAnalysis& analysis, const LogRecordList& log) {
  analysis.cursor = StartLogCursor(log);
  analysis.cursorStarted = true;
}

}  // namespace

TimelineAnalysis StartTimelineAnalysis(const TimelineOptions& options) {
  TimelineAnalysis analysis;
  analysis.fromGiven = options.fromGiven;
  analysis.from = options.from;
  analysis.toGiven = options.toGiven;
  analysis.to = options.to;
  for (std::vector<uint64_t>& counts : analysis.bins.counts) counts.assign(DensityColumns, 0);
  return analysis;
}

void AddTimelineRecord(TimelineAnalysis& analysis, const DryRunRecord& record) {
  if (!analysis.cursorStarted) StartSpanWalk(analysis, *record.log);
  const auto k = static_cast<int64_t>(record.index);
  const Extent e = ExtentOf(record.before.start, record.before.duration);
  const bool inView = InGivenWindow(analysis, e);
  // The spans from the previous record's cursor up to this one's were
  // examined for it: used up, unless it takes them.
  size_t t = 0;
  for (LogCursor& c = analysis.cursor; c.index < record.offeredEnd; AdvanceLogCursor(c)) {
    const bool taken = t < record.takeCount && record.takes[t] == c.index;
    t += taken ? 1 : 0;
    const bool kept = AddSpan(analysis, c.index, LogCursorRecord(c),
                              taken ? TimelineSpanState::Matched : TimelineSpanState::Unused, k);
    if (taken && kept && inView) analysis.takes.push_back({record.index, c.index});
  }
  int64_t startsBefore = -1;
  if (analysis.latestRecord >= 0 && record.before.start < analysis.latestStart) {
    startsBefore = analysis.latestRecord;
  } else {
    analysis.latestStart = record.before.start;
    analysis.latestRecord = k;
  }
  analysis.recordCount += 1;
  analysis.matchCount += record.takeCount;
  analysis.matchedRecords += record.takeCount > 0 ? 1 : 0;
  Widen(analysis, e.start);
  Widen(analysis, e.end);
  if (!inView) return;
  CountInBins(analysis, record.takeCount > 0 ? RecordStrips : MissedStrip, e, false);
  if (startsBefore >= 0) CountInBins(analysis, OutOfOrderStrip, e, false);
  CountInView(analysis, analysis.recordsInView);
  if (!analysis.barsKept) return;
  const size_t named = std::min(record.takeCount, TimelineNamedTakes);
  analysis.records.push_back({record.index, record.before.start, record.before.duration,
                              record.openOffset, record.closeOffset, record.takeCount,
                              static_cast<uint32_t>(analysis.titleTakes.size()),
                              static_cast<uint32_t>(named), startsBefore});
  analysis.titleTakes.insert(analysis.titleTakes.end(), record.takes, record.takes + named);
}

void AddTimelineSpans(TimelineAnalysis& analysis, const LogRecordList& log) {
  if (!analysis.cursorStarted) StartSpanWalk(analysis, log);
  for (LogCursor& c = analysis.cursor; !LogCursorAtEnd(c); AdvanceLogCursor(c)) {
    AddSpan(analysis, c.index, LogCursorRecord(c), TimelineSpanState::Unoffered, -1);
  }
}

bool ReadTimelineTime(const std::string& text, bool endOfDay, int64_t& seconds) {
  CalendarDate date;
  if (text.size() < 10 || !ReadCalendarDate(text.substr(0, 10), date)) return false;
  const std::string rest = text.substr(10);
  int64_t timeOfDay = endOfDay ? 86400 : 0;
  if (!rest.empty()) {
    // [ T]HH:MM or [ T]HH:MM:SS, each field two digits in range.
    if ((rest.size() != 6 && rest.size() != 9) || (rest[0] != ' ' && rest[0] != 'T')) return false;
    int64_t fields[3] = {0, 0, 0};
    const int64_t limits[3] = {24, 60, 60};
    for (size_t f = 0; f * 3 + 1 < rest.size(); ++f) {
      const size_t at = f * 3 + 1;
      if (f > 0 && rest[at - 1] != ':') return false;
      if (rest[at] < '0' || rest[at] > '9' || rest[at + 1] < '0' || rest[at + 1] > '9') {
        return false;
      }
      fields[f] = (rest[at] - '0') * 10 + (rest[at + 1] - '0');
      if (fields[f] >= limits[f]) return false;
    }
    timeOfDay = fields[0] * 3600 + fields[1] * 60 + fields[2];
  }
  seconds = CalendarDateDays(date) * 86400 + timeOfDay;
  return true;
}

namespace {

// Text made safe for XML.

// The length of the UTF-8 character at `at` that XML allows, or 0: a
// well-formed one other than U+FFFE and U+FFFF.
size_t XmlCharacterLength(std::string_view text, size_t at) {
  const size_t length = Utf8CharacterLength(text, at);
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (length == 3 && byte(at) == 0xEF && byte(at + 1) == 0xBF && byte(at + 2) >= 0xBE) return 0;
  return length;
}

// Text for an XML text node or attribute value: the XML specials as
// entities, and each control byte and each byte that is not part of a
// well-formed UTF-8 character as \xHH (XML has no place for either), so that
// any name gives a well-formed document and a UTF-8 name shows as it is.
std::string XmlText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const size_t length = byte < 0x20 || byte == 0x7F ? 0 : XmlCharacterLength(text, i);
    if (length == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
      i += 1;
      continue;
    }
    switch (text[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

// A coordinate with one decimal, without a trailing ".0".
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
  return out == "-0" ? "0" : out;
}

// The time axis.

// The window shown, in seconds on the log's clock, and where a time lies in
// it.
struct Window {
  int64_t from;
  int64_t to;  // greater than from
  double X(int64_t t) const {
    return PlotLeft + static_cast<double>(t - from) * PlotWidth / static_cast<double>(to - from);
  }
};

// True when the item overlaps the window.
bool InWindow(const Extent& e, const Window& w) {
  return e.end >= w.from && e.start <= w.to;
}

// The window that shows every item: from the earliest start (a span's time
// 0 aside) to the latest end, with a little room on both sides; or the given
// bounds.
Window WindowOf(const TimelineAnalysis& analysis) {
  int64_t low = analysis.low, high = analysis.high;
  if (low > high) low = high = 0;
  const int64_t room = std::max<int64_t>((high - low) / 50, 60);
  Window w{analysis.fromGiven ? analysis.from : low - room,
           analysis.toGiven ? analysis.to : high + room};
  if (w.to <= w.from) w.to = w.from + 1;
  return w;
}

// A tick step: a number of seconds, or of calendar months.
struct TickStep {
  int64_t seconds;
  int64_t months;
};

constexpr TickStep TickSteps[] = {
    {1, 0},     {2, 0},     {5, 0},      {10, 0},     {15, 0},   {30, 0},   {60, 0},    {120, 0},
    {300, 0},   {600, 0},   {900, 0},    {1800, 0},   {3600, 0}, {7200, 0}, {10800, 0}, {21600, 0},
    {43200, 0}, {86400, 0}, {172800, 0}, {604800, 0}, {0, 1},    {0, 3},    {0, 6},     {0, 12},
    {0, 24},    {0, 60},    {0, 120},    {0, 240},    {0, 600},  {0, 1200}, {0, 2400},  {0, 6000},
};
constexpr int64_t SecondsPerMonth = 2629746;  // a mean Gregorian month

struct Tick {
  int64_t time;
  std::string label;     // under the tick
  std::string dateLine;  // under the label: the date or the year where it changes
};

// Ticks at round times, at least MinTickGap units apart. Labels: the time
// of day under ticks less than a day apart, with the date where it changes;
// the day with its year where that changes; the month; the year.
std::vector<Tick> AxisTicks(const Window& w) {
  const int64_t range = w.to - w.from;
  const auto maxTicks = static_cast<int64_t>(PlotWidth / MinTickGap);
  TickStep step = TickSteps[std::size(TickSteps) - 1];
  for (const TickStep& s : TickSteps) {
    if (range / (s.seconds + s.months * SecondsPerMonth) < maxTicks) {
      step = s;
      break;
    }
  }
  std::vector<int64_t> times;
  if (step.seconds > 0) {
    // Weeks begin on Mondays, 1970-01-05.
    const int64_t origin = step.seconds == 604800 ? 4 * 86400 : 0;
    for (int64_t t = origin + (FloorDiv(w.from - origin - 1, step.seconds) + 1) * step.seconds;
         t <= w.to; t += step.seconds) {
      times.push_back(t);
    }
  } else {
    const CalendarDate first = CalendarDateOfTime(w.from);
    int64_t month = int64_t{first.year} * 12 + first.month - 1;
    month = FloorDiv(month + step.months - 1, step.months) * step.months;
    for (;; month += step.months) {
      const CalendarDate date{static_cast<int>(FloorDiv(month, 12)),
                              static_cast<int>(month - FloorDiv(month, 12) * 12 + 1), 1};
      const int64_t t = CalendarDateDays(date) * 86400;
      if (t > w.to) break;
      if (t >= w.from) times.push_back(t);
    }
  }
  std::vector<Tick> ticks;
  std::string previous;
  for (int64_t t : times) {
    // "YYYY-MM-DD HH:MM:SS", the year of four digits or more.
    const std::string text = FormatLogTime(t);
    const size_t year = text.find('-');
    Tick tick{t, "", ""};
    std::string context;
    if (step.months >= 12) {
      tick.label = text.substr(0, year);
    } else if (step.months > 0) {
      tick.label = text.substr(0, year + 3);
    } else if (step.seconds >= 86400) {
      tick.label = text.substr(year + 1, 5);
      context = text.substr(0, year);
    } else {
      tick.label = text.substr(year + 7, step.seconds < 60 ? 8 : 5);
      context = text.substr(0, year + 6);
    }
    if (context != previous) tick.dateLine = context;
    previous = context;
    ticks.push_back(tick);
  }
  return ticks;
}

// The document.

struct Svg {
  std::string text;
  Svg& operator<<(std::string_view piece) {
    text += piece;
    return *this;
  }
};

// A length of time as people say it: "45 s", "12 min", "5 h 23 min", "3 d 4 h".
std::string DurationText(int64_t seconds) {
  const auto part = [](int64_t count, std::string_view unit) {
    return std::to_string(count) + " " + std::string(unit);
  };
  if (seconds < 60) return part(seconds, "s");
  if (seconds < 3600) return part(seconds / 60, "min");
  if (seconds < 86400) {
    return part(seconds / 3600, "h") +
           (seconds / 60 % 60 ? " " + part(seconds / 60 % 60, "min") : "");
  }
  return part(seconds / 86400, "d") +
         (seconds / 3600 % 24 ? " " + part(seconds / 3600 % 24, "h") : "");
}

// The class of a span's state.
std::string SpanStateClass(TimelineSpanState state) {
  switch (state) {
    case TimelineSpanState::Matched:
      return "matched";
    case TimelineSpanState::Unused:
      return "unused";
    case TimelineSpanState::Unoffered:
      break;
  }
  return "unoffered";
}

// "START to END (DURATION s)", the end wrapped as the matching rule wraps it.
std::string TimeRangeText(EpochSeconds start, int32_t duration) {
  return FormatLogTime(start) + " to " + FormatLogTime(WrappingSum(start, duration)) + " (" +
         std::to_string(duration) + " s)";
}

// A span's title: its index, times, offsets and how it fared.
std::string SpanTitle(const TimelineSpan& s) {
  std::string text = "span " + std::to_string(s.index) + ": ";
  if (s.start == 0)
    text += "from time 0 (no opening line came first, or its time did not decode), ";
  text += TimeRangeText(s.start, s.duration) + "; opening line at offset " +
          std::to_string(s.openOffset) + ", closing line at " + std::to_string(s.closeOffset) +
          "; ";
  switch (s.state) {
    case TimelineSpanState::Matched:
      text += "taken by record " + std::to_string(s.offeredTo);
      break;
    case TimelineSpanState::Unused:
      text += "offered to record " + std::to_string(s.offeredTo) +
              " and used up there without a match: it ends before that record starts";
      break;
    case TimelineSpanState::Unoffered:
      text +=
          "no record was offered it: the records ran out, or every later record ends before "
          "it starts";
  }
  return text;
}

// A record's title: its index, times, the spans it takes (the first
// TimelineNamedTakes by index) and its offsets after a run, and whether it
// is out of time order.
std::string RecordTitle(const TimelineAnalysis& analysis, const TimelineRecord& r) {
  std::string text =
      "record " + std::to_string(r.index) + ": " + TimeRangeText(r.start, r.duration) + "; ";
  if (r.takeCount == 0) {
    text += "takes nothing; its offsets stay " + std::to_string(r.openOffset) + " and " +
            std::to_string(r.closeOffset);
  } else {
    text += r.takeCount == 1 ? "takes span " : "takes spans ";
    for (size_t t = 0; t < r.namedTakes; ++t) {
      text += (t == 0 ? "" : ", ") + std::to_string(analysis.titleTakes[r.firstTake + t]);
    }
    if (r.takeCount > r.namedTakes) {
      text += " and " + std::to_string(r.takeCount - r.namedTakes) + " more";
    }
    text += "; after a run it holds the offsets " + std::to_string(r.openOffset) + " and " +
            std::to_string(r.closeOffset);
  }
  if (r.startsBefore >= 0) {
    text += "; out of time order: it starts before record " + std::to_string(r.startsBefore) +
            ", which comes earlier in the file";
  }
  return text;
}

// A bar's place: its x range clipped to the plot, and its row.
struct Bar {
  size_t item;  // its place among the kept spans or records
  double x0;
  double x1;
  size_t row = 0;
};

// The bars of the kept items in the window, each given the first row where
// it overlaps no bar before it (in order of their left ends); past MaxRows,
// the row that ends first. Returns the number of rows used, at least 1.
template <typename Item>
size_t PlaceBars(const std::vector<Item>& items, const Window& w, std::vector<Bar>& bars,
                 std::vector<size_t>& barOf) {
  barOf.assign(items.size(), SIZE_MAX);
  for (size_t i = 0; i < items.size(); ++i) {
    const Extent e = ExtentOf(items[i].start, items[i].duration);
    if (!InWindow(e, w)) continue;
    const double x0 = std::max(w.X(e.start), PlotLeft);
    const double x1 = std::max(std::min(w.X(e.end), PlotRight), x0 + MinBarWidth);
    bars.push_back({i, x0, x1});
  }
  std::vector<size_t> order(bars.size());
  for (size_t b = 0; b < bars.size(); ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return bars[a].x0 < bars[b].x0; });
  std::vector<double> rowEnds;
  for (size_t b : order) {
    size_t row = 0;
    while (row < rowEnds.size() && rowEnds[row] + 1 > bars[b].x0) ++row;
    if (row == rowEnds.size() && rowEnds.size() == MaxRows) {
      row = static_cast<size_t>(std::min_element(rowEnds.begin(), rowEnds.end()) - rowEnds.begin());
    }
    if (row == rowEnds.size()) rowEnds.push_back(bars[b].x1);
    rowEnds[row] = std::max(rowEnds[row], bars[b].x1);
    bars[b].row = row;
  }
  for (size_t b = 0; b < bars.size(); ++b) barOf[bars[b].item] = b;
  return std::max<size_t>(rowEnds.size(), 1);
}

// The place among the kept items (in order of their indices) of the one with
// index `index`, or SIZE_MAX.
template <typename Item, typename Index>
size_t KeptItem(const std::vector<Item>& items, Index index) {
  const auto at = std::lower_bound(items.begin(), items.end(), index,
                                   [](const Item& item, Index i) { return item.index < i; });
  return at != items.end() && at->index == index ? static_cast<size_t>(at - items.begin())
                                                 : SIZE_MAX;
}

// A rectangle of the class `cls` with its title, and `extra` attributes.
void WriteRect(Svg& svg, std::string_view cls, double x, double y, double width, double height,
               const std::string& title, std::string_view extra = "") {
  svg << "<rect class=\"" << cls << "\" x=\"" << Num(x) << "\" y=\"" << Num(y) << "\" width=\""
      << Num(width) << "\" height=\"" << Num(height) << "\"" << extra << "><title>"
      << XmlText(title) << "</title></rect>\n";
}

// The picture's layers: lane backgrounds and labels under the grid lines of
// the axis, bars and connectors over them.
struct Layers {
  Svg back;
  Svg front;
};

// A lane's background across the plot, and its label at the left.
void WriteLane(Svg& back, double top, double height, std::string_view label) {
  back << "<rect class=\"lane\" x=\"" << Num(PlotLeft) << "\" y=\"" << Num(top) << "\" width=\""
       << Num(PlotWidth) << "\" height=\"" << Num(height) << "\"/>\n";
  back << "<text x=\"12\" y=\"" << Num(top + height / 2 + 7) << "\">" << label << "</text>\n";
}

// The two lanes of bars from `top` and the connectors between them; returns
// the y of their bottom.
double WriteBars(Layers& layers, const TimelineAnalysis& analysis, const Window& w, double top) {
  std::vector<Bar> spanBars, recordBars;
  std::vector<size_t> spanBarOf, recordBarOf;
  const size_t spanRows = PlaceBars(analysis.spans, w, spanBars, spanBarOf);
  const size_t recordRows = PlaceBars(analysis.records, w, recordBars, recordBarOf);
  const double spansTop = top;
  const double spansHeight = static_cast<double>(spanRows) * RowPitch;
  const double recordsTop = spansTop + spansHeight + ConnectorGap;
  const double recordsHeight = static_cast<double>(recordRows) * RowPitch;
  WriteLane(layers.back, spansTop - 3, spansHeight, "log spans");
  WriteLane(layers.back, recordsTop - 3, recordsHeight, "history records");
  Svg& svg = layers.front;

  // Connectors first, so that the bars lie over their ends.
  const auto rowTop = [](double laneTop, size_t row) {
    return laneTop + static_cast<double>(row) * RowPitch;
  };
  const auto barOf = [](const std::vector<size_t>& of, size_t item) {
    return item == SIZE_MAX ? SIZE_MAX : of[item];
  };
  svg << "<g>\n";
  for (const TimelineTake& take : analysis.takes) {
    const size_t rb = barOf(recordBarOf, KeptItem(analysis.records, take.record));
    const size_t j = KeptItem(analysis.spans, take.span);
    const size_t sb = barOf(spanBarOf, j);
    if (rb == SIZE_MAX || sb == SIZE_MAX) continue;
    const Bar &r = recordBars[rb], &s = spanBars[sb];
    const double x1 = (r.x0 + r.x1) / 2, y1 = rowTop(recordsTop, r.row);
    const double x2 = (s.x0 + s.x1) / 2, y2 = rowTop(spansTop, s.row) + BarHeight;
    const double middle = (y1 + y2) / 2;
    svg << "<path class=\"match" << (analysis.spans[j].start == 0 ? " time-zero" : "") << "\" d=\"M"
        << Num(x1) << " " << Num(y1) << "C" << Num(x1) << " " << Num(middle) << " " << Num(x2)
        << " " << Num(middle) << " " << Num(x2) << " " << Num(y2) << "\"><title>"
        << "record " << std::to_string(take.record) << " takes span " << std::to_string(take.span)
        << "</title></path>\n";
  }
  svg << "</g>\n";
  for (const Bar& b : spanBars) {
    const TimelineSpan& s = analysis.spans[b.item];
    WriteRect(svg, "span " + SpanStateClass(s.state) + (s.start == 0 ? " time-zero" : ""), b.x0,
              rowTop(spansTop, b.row), b.x1 - b.x0, BarHeight, SpanTitle(s), " rx=\"2\"");
  }
  for (const Bar& b : recordBars) {
    const TimelineRecord& r = analysis.records[b.item];
    const double y = rowTop(recordsTop, b.row);
    if (r.startsBefore >= 0) {
      // A ring just outside the bar, under it, so that the bar's colour shows
      // whole however thin the bar is.
      const double inset = MarkWidth / 2;
      svg << "<rect class=\"out-of-order-mark\" x=\"" << Num(b.x0 - inset) << "\" y=\""
          << Num(y - inset) << "\" width=\"" << Num(b.x1 - b.x0 + MarkWidth) << "\" height=\""
          << Num(BarHeight + MarkWidth) << "\" rx=\"4\"/>\n";
    }
    WriteRect(svg,
              std::string("record ") + (r.takeCount > 0 ? "matched" : "missed") +
                  (r.startsBefore >= 0 ? " out-of-order" : ""),
              b.x0, y, b.x1 - b.x0, BarHeight, RecordTitle(analysis, r), " rx=\"2\"");
  }
  return recordsTop + recordsHeight;
}

// A density strip: one state's counts per column, as shades of its colour.
struct Strip {
  std::string cls;    // "span-density matched" and the like
  std::string label;  // at its left
  std::string what;   // "spans matched" and the like, for the titles
};

// The density columns of the window: their width, the first one's column
// (in columns of that width from BinOrigin), and the counts of each strip
// in each, from the analysis' bins merged into columns of the width that
// fits the window in the plot.
struct DensityColumnCounts {
  size_t step;
  int64_t first;
  std::vector<uint64_t> counts[TimelineStripCount];
};

// The width of the density columns: the narrowest, no narrower than the
// bins', in which the window takes no more than the plot's columns.
size_t DensityStepOf(const TimelineBins& bins, const Window& w) {
  size_t step = bins.step;
  while (BinColumn(w.to - 1, step) - BinColumn(w.from, step) >=
         static_cast<int64_t>(DensityColumns)) {
    step += 1;
  }
  return step;
}

DensityColumnCounts DensityOf(const TimelineBins& bins, const Window& w) {
  DensityColumnCounts d{DensityStepOf(bins, w), 0, {}};
  d.first = BinColumn(w.from, d.step);
  const auto columns = static_cast<size_t>(BinColumn(w.to - 1, d.step) - d.first + 1);
  const int64_t factor = BinWidth(d.step) / BinWidth(bins.step);
  for (size_t strip = 0; strip < TimelineStripCount; ++strip) {
    std::vector<uint64_t>& counts = d.counts[strip];
    counts.assign(columns, 0);
    counts[0] = bins.leftEdge[strip];
    if (bins.empty) continue;
    for (int64_t column = bins.lowest; column <= bins.highest; ++column) {
      const int64_t at = FloorDiv(column, factor) - d.first;
      counts[static_cast<size_t>(std::clamp<int64_t>(at, 0, static_cast<int64_t>(columns) - 1))] +=
          bins.counts[strip][static_cast<size_t>(column - bins.first)];
    }
  }
  return d;
}

// The fill opacity of a count, from a light shade for 1 to the full colour
// for the lane's largest count.
std::string Shade(uint64_t count, uint64_t most) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f",
                0.15 + 0.85 * static_cast<double>(count) / static_cast<double>(most));
  return text;
}

// A lane of three strips from `top` under its heading and its scale: a row of
// shades from light to dark, the counts they stand for (of `item`s) and a
// column's width.
double WriteStrips(Layers& layers, const DensityColumnCounts& d, size_t firstStrip,
                   const Strip (&strips)[3], double top, std::string_view laneLabel,
                   std::string_view item, const Window& w) {
  Svg& svg = layers.front;
  uint64_t most = 1;
  for (size_t s = firstStrip; s < firstStrip + 3; ++s) {
    for (uint64_t count : d.counts[s]) most = std::max(most, count);
  }
  const double headingY = top - 12;
  layers.back << "<text x=\"12\" y=\"" << Num(headingY) << "\" class=\"strong\">" << laneLabel
              << "</text>\n";
  // Six shades, or one for each count up to a largest of five or less.
  const uint64_t shades = std::min<uint64_t>(most, 6);
  for (uint64_t k = 0; k < shades; ++k) {
    const uint64_t count = shades == 1 ? 1 : 1 + (most - 1) * k / (shades - 1);
    layers.back << "<rect class=\"shade-key\" x=\"" << Num(PlotLeft + 20 * static_cast<double>(k))
                << "\" y=\"" << Num(headingY - 17)
                << "\" width=\"20\" height=\"20\" fill-opacity=\"" << Shade(count, most)
                << "\"/>\n";
  }
  layers.back << "<text class=\"scale\" x=\""
              << Num(PlotLeft + 20 * static_cast<double>(shades) + 12) << "\" y=\"" << Num(headingY)
              << "\">"
              << (most == 1 ? "1 " + std::string(item)
                            : "from 1 to " + std::to_string(most) + " " + std::string(item) + "s")
              << " in a column; a column is " << DurationText(BinWidth(d.step)) << "</text>\n";
  const int64_t width = BinWidth(d.step);
  for (size_t s = firstStrip; s < firstStrip + 3; ++s) {
    const Strip& strip = strips[s - firstStrip];
    WriteLane(layers.back, top, StripHeight, strip.label);
    for (size_t c = 0; c < d.counts[s].size(); ++c) {
      const uint64_t count = d.counts[s][c];
      if (count == 0) continue;
      const int64_t column = d.first + static_cast<int64_t>(c);
      const int64_t first = std::max(w.from, BinOrigin + column * width);
      const int64_t last = std::min(w.to, BinOrigin + (column + 1) * width);
      WriteRect(svg, strip.cls, w.X(first), top, w.X(last) - w.X(first), StripHeight,
                std::to_string(count) + " " + strip.what + " starting from " +
                    FormatLogTime(first) + " to " + FormatLogTime(last),
                " fill-opacity=\"" + Shade(count, most) + "\" data-count=\"" +
                    std::to_string(count) + "\"");
    }
    top += StripPitch;
  }
  return top;
}

// The density strips of both lanes from `top`; returns the y of their bottom.
double WriteDensity(Layers& layers, const TimelineAnalysis& analysis, const Window& w, double top) {
  const DensityColumnCounts d = DensityOf(analysis.bins, w);
  const Strip spans[3] = {
      {"span-density matched", "taken", "spans taken by a record"},
      {"span-density unused", "used up", "spans used up without a match"},
      {"span-density unoffered", "not offered", "spans no record was offered"},
  };
  const Strip records[3] = {
      {"record-density matched", "take a span", "records that take a span"},
      {"record-density missed", "take nothing", "records that take nothing"},
      {"record-density out-of-order", "out of order", "records out of time order"},
  };
  const double bottom = WriteStrips(layers, d, 0, spans, top + 30, "log spans", "span", w);
  return WriteStrips(layers, d, RecordStrips, records, bottom + 40, "history records", "record", w);
}

// The axis under the lanes, with grid lines over them from `top`; returns
// the y under its labels.
double WriteAxis(Svg& svg, const Window& w, double top, double lanesBottom) {
  const double axisY = lanesBottom + 10;
  svg << "<line class=\"axis\" x1=\"" << Num(PlotLeft) << "\" y1=\"" << Num(axisY) << "\" x2=\""
      << Num(PlotRight) << "\" y2=\"" << Num(axisY) << "\"/>\n";
  for (const Tick& tick : AxisTicks(w)) {
    const double x = w.X(tick.time);
    svg << "<line class=\"grid\" x1=\"" << Num(x) << "\" y1=\"" << Num(top) << "\" x2=\"" << Num(x)
        << "\" y2=\"" << Num(axisY) << "\"/>\n";
    svg << "<line class=\"axis\" x1=\"" << Num(x) << "\" y1=\"" << Num(axisY) << "\" x2=\""
        << Num(x) << "\" y2=\"" << Num(axisY + 7) << "\"/>\n";
    svg << "<text class=\"tick\" x=\"" << Num(x) << "\" y=\"" << Num(axisY + 28) << "\">"
        << tick.label << "</text>\n";
    if (!tick.dateLine.empty()) {
      svg << "<text class=\"tick strong\" x=\"" << Num(x) << "\" y=\""
          << Num(axisY + 28 + LineHeight) << "\">" << tick.dateLine << "</text>\n";
    }
  }
  return axisY + 28 + LineHeight + 8;
}

// The legend from `y`: a swatch and a text for each colour and mark, in rows
// that fit the picture; returns the y under it.
double WriteLegend(Svg& svg, double y) {
  struct Key {
    std::string_view cls;
    std::string_view text;
  };
  const Key keys[] = {
      {"key matched", "record that takes a span, and the span it takes"},
      {"key missed", "record that takes nothing"},
      {"key unused", "span used up without a match"},
      {"key unoffered", "span no record was offered"},
      {"key time-zero", "span from time 0"},
      {"key out-of-order", "record out of time order"},
      {"connector-key", "connector: the record takes the span"},
  };
  double x = 12;
  for (const Key& key : keys) {
    // About 11 units a character at the legend's size.
    const double width = 28 + 11 * static_cast<double>(key.text.size());
    if (x + width > PictureWidth - 12) {
      x = 12;
      y += 32;
    }
    if (key.cls == "connector-key") {
      svg << "<path class=\"connector-key\" d=\"M" << Num(x) << " " << Num(y + 18) << "C" << Num(x)
          << " " << Num(y + 2) << " " << Num(x + 20) << " " << Num(y + 18) << " " << Num(x + 20)
          << " " << Num(y + 2) << "\"/>\n";
    } else if (key.cls == "key out-of-order") {
      svg << "<rect class=\"out-of-order-mark\" x=\"" << Num(x + 6 - MarkWidth / 2) << "\" y=\""
          << Num(y - MarkWidth / 2) << "\" width=\"" << Num(8 + MarkWidth) << "\" height=\""
          << Num(20 + MarkWidth) << "\" rx=\"4\"/>\n<rect class=\"key missed\" x=\"" << Num(x + 6)
          << "\" y=\"" << Num(y) << "\" width=\"8\" height=\"20\" rx=\"2\"/>\n";
    } else {
      svg << "<rect class=\"" << key.cls << "\" x=\"" << Num(x) << "\" y=\"" << Num(y)
          << "\" width=\"20\" height=\"20\" rx=\"2\"/>\n";
    }
    svg << "<text x=\"" << Num(x + 28) << "\" y=\"" << Num(y + 17) << "\">" << key.text
        << "</text>\n";
    x += width + 24;
  }
  return y + 20;
}

// A paragraph cut into lines of at most CaptionWidth characters at blanks.
std::vector<std::string> CaptionLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > CaptionWidth) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The style sheet. Density columns are drawn without anti-aliasing, so that
// neighbours of one shade show no lighter seam between them.
constexpr std::string_view Style =
    "text{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;font-size:20px;fill:#24292f}"
    ".heading{font-size:26px;font-weight:bold}.strong{font-weight:bold}"
    ".tick{text-anchor:middle}.note{fill:#57606a}.warning{fill:#9a3412}"
    ".matched{fill:#1f9d55}.missed{fill:#d62728}.unused{fill:#f28e2b}.unoffered{fill:#a0a7b0}"
    ".span.time-zero.matched,.key.time-zero{fill:url(#time-zero-matched)}"
    ".span.time-zero.unused{fill:url(#time-zero-unused)}"
    ".span.time-zero.unoffered{fill:url(#time-zero-unoffered)}"
    ".out-of-order-mark{fill:none;stroke:#7b2cbf;stroke-width:4}"
    ".record-density.out-of-order{fill:#7b2cbf}.shade-key{fill:#24292f}"
    ".span-density,.record-density{shape-rendering:crispEdges}"
    ".match,.connector-key{fill:none;stroke:#1f9d55;stroke-width:2;stroke-opacity:.75}"
    ".match.time-zero{stroke-dasharray:6 4}"
    ".lane{fill:#f6f8fa}.grid{stroke:#e1e4e8;stroke-width:1.5}.axis{stroke:#57606a;stroke-width:1."
    "5}";

// The hatching of a span from time 0, over its state's colour.
void WriteHatch(Svg& svg, std::string_view state) {
  svg << "<pattern id=\"time-zero-" << state
      << "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect class=\""
      << state
      << "\" width=\"8\" height=\"8\"/><rect width=\"3\" height=\"8\" fill=\"#fff\" "
         "fill-opacity=\".8\"/></pattern>\n";
}

}  // namespace

std::string DrawTimeline(const TimelineAnalysis& analysis, const TimelineOptions& options) {
  const Window w = WindowOf(analysis);
  const bool density = !analysis.barsKept;

  Svg head;
  head << "<text class=\"heading\" x=\"12\" y=\"34\">"
       << XmlText(options.logName + " against " + options.historyName) << "</text>\n";
  const std::string subtitle =
      "Years of the log lines inferred from " + options.today + ". " +
      Plural(analysis.spanCount, "span", "spans") + ", " +
      Plural(analysis.recordCount, "record", "records") + ", " +
      Plural(analysis.matchCount, "match", "matches") + "; " +
      Plural(analysis.matchedRecords, "record takes", "records take") + " a span, " +
      std::to_string(analysis.recordCount - analysis.matchedRecords) + " take nothing.";
  std::string view;
  if (options.fromGiven || options.toGiven) {
    view = "Shown: " + FormatLogTime(w.from) + " to " + FormatLogTime(w.to) + ", " +
           Plural(analysis.spansInView, "span", "spans") + " and " +
           Plural(analysis.recordsInView, "record", "records") + " in view. ";
  }
  if (density) {
    view +=
        "Too many to draw one by one: each column counts the spans and records that start in "
        "it; zoom in with --from and --to.";
  }
  double y = 34;
  for (const std::string& text : {subtitle, view}) {
    for (const std::string& line : CaptionLines(text)) {
      y += LineHeight + 4;
      head << "<text class=\"note\" x=\"12\" y=\"" << Num(y) << "\">" << XmlText(line)
           << "</text>\n";
    }
  }
  const double lanesTop = WriteLegend(head, y + 18) + 34;

  Layers layers;
  const double lanesBottom = density ? WriteDensity(layers, analysis, w, lanesTop)
                                     : WriteBars(layers, analysis, w, lanesTop);
  Svg body = std::move(layers.back);
  const double axisBottom = WriteAxis(body, w, lanesTop - 8, lanesBottom);
  body << layers.front.text;
  y = axisBottom + 8;
  for (const std::string& warning : options.warnings) {
    for (const std::string& line : CaptionLines("warning: " + warning)) {
      y += LineHeight;
      body << "<text class=\"warning\" x=\"12\" y=\"" << Num(y) << "\">" << XmlText(line)
           << "</text>\n";
    }
    y += 6;
  }
  const double height = y + 20;

  // A view box and no size: the viewer gives the picture its window's width
  // and the height that keeps its shape.
  Svg svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << Num(PictureWidth) << " "
      << Num(height) << "\">\n"
      << "<title>"
      << XmlText("brel-inspect timeline: " + options.logName + " against " + options.historyName)
      << "</title>\n"
      << "<style>" << Style << "</style>\n<defs>\n";
  for (std::string_view state : {"matched", "unused", "unoffered"}) WriteHatch(svg, state);
  svg << "</defs>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
      << head.text << body.text << "</svg>\n";
  return std::move(svg.text);
}
