// The line filter of the log scan: which lines can be opening or closing
// lines and so are examined.
// - A line can open only when a marker is empty or its byte 16 is the first
//   byte of a marker; it can close only when its text reaches the place
//   where the reader's buffer next holds the first byte of fragment A, and
//   never when fragment A is empty.
// - So a line that holds none of those first bytes can neither open nor
//   close: from a line start, the lines up to the one that holds the next of
//   them in the buffer are passed over unseen, found from the buffer's index
//   of line ends alone. Only with an empty marker, with which every line
//   opens, is every line taken and tested.
// The filter lets through every line that examining would find to open or
// close, so it changes no record, and it changes no read of the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logscan/line_buffer.h"
#include "logscan/line_examination.h"

// The line buffer's remembered searches the filter uses: fragment A's first
// byte, the markers' first bytes, and brel-2's 0x1A.
constexpr size_t FragmentSearch = 0;
constexpr size_t MarkerASearch = 1;
constexpr size_t MarkerBSearch = 2;
constexpr size_t EndOfTextSearch = 3;

struct LineFilter {
  // With an empty marker every line may open (and is examined, so that one
  // past 4 GiB ends the run with 201); otherwise the markers' first bytes.
  bool everyLineMayOpen;
  char markerAStart;
  char markerBStart;
  // Fragment A's first byte; an empty fragment A makes no line a closing
  // line and is never looked for.
  bool fragmentEmpty;
  char fragmentStart;
  // No log byte from the line start at which the buffer was last asked up to
  // noFragmentBefore is fragment A's first byte (the buffer holds one there,
  // or ends there). A line whose text ends before it cannot close; a line
  // whose text reaches it (also one that starts past it) may, and the buffer
  // is asked again before the next line.
  uint64_t noFragmentBefore;
  bool askAgain;
};

inline LineFilter StartLineFilter(const LogScanTexts& texts) {
  const std::string_view markerA = ShortStringView(texts.openMarkerA);
  const std::string_view markerB = ShortStringView(texts.openMarkerB);
  const std::string_view fragmentA = ShortStringView(texts.closeFragmentA);
  LineFilter filter;
  filter.everyLineMayOpen = markerA.empty() || markerB.empty();
  filter.markerAStart = markerA.empty() ? 0 : markerA[0];
  filter.markerBStart = markerB.empty() ? 0 : markerB[0];
  filter.fragmentEmpty = fragmentA.empty();
  filter.fragmentStart = fragmentA.empty() ? 0 : fragmentA[0];
  filter.noFragmentBefore = 0;
  filter.askAgain = !fragmentA.empty();
  return filter;
}

// Called at a line start, with the buffer holding bytes from there: moves
// pos past the lines that hold none of the first bytes, to the start of the
// line that holds the next one, or, when the buffer holds none, of its last
// line. With brel-2's rule a 0x1A before that next byte ends the log: pos
// goes to it. True when pos moved. A CR as the buffer's last byte is left
// with its line, whose line end may take an LF from the next fill.
inline bool PassOverPlainLines(const LineFilter& filter, LineBuffer& buffer,
                               const LineEndBytes& ends) {
  if (filter.everyLineMayOpen) return false;
  // Each first byte is searched for once, also when two are the same.
  size_t next = buffer.end;
  if (!filter.fragmentEmpty) next = NextPlaceOf(buffer, FragmentSearch, filter.fragmentStart);
  if (filter.fragmentEmpty || filter.markerAStart != filter.fragmentStart) {
    const size_t a = NextPlaceOf(buffer, MarkerASearch, filter.markerAStart);
    next = a < next ? a : next;
  }
  if (filter.markerBStart != filter.markerAStart &&
      (filter.fragmentEmpty || filter.markerBStart != filter.fragmentStart)) {
    const size_t b = NextPlaceOf(buffer, MarkerBSearch, filter.markerBStart);
    next = b < next ? b : next;
  }
  if (!ends.secondEndsLine) {
    const size_t stop = NextPlaceOf(buffer, EndOfTextSearch, ends.second);
    if (stop < next) {
      buffer.pos = stop;
      return true;
    }
  }
  auto crAtTheEnd = [&buffer](size_t place) {
    return place + 1 == buffer.end && buffer.bytes[place] == CarriageReturn;
  };
  size_t lineEnd = LastMarkedByteBefore(buffer.lineEnds, buffer.pos, next);
  if (lineEnd == next) return false;
  if (crAtTheEnd(lineEnd)) {
    const size_t before = LastMarkedByteBefore(buffer.lineEnds, buffer.pos, lineEnd);
    if (before == lineEnd) return false;
    lineEnd = before;
  }
  // A CR ends a line and takes an LF right after it along, with both rules;
  // with brellin's an LF right after a CR is itself marked, so the last mark
  // is never a CR followed by an LF.
  size_t start = lineEnd + 1;
  if (buffer.bytes[lineEnd] == CarriageReturn && start < buffer.end &&
      buffer.bytes[start] == LineFeed)
    ++start;
  buffer.pos = start;
  return true;
}

// Called before each line is taken, while the buffer's next byte is the
// line's first.
inline void LookAheadForClosing(LineFilter& filter, LineBuffer& buffer) {
  if (filter.askAgain) filter.noFragmentBefore = NextOffsetOf(buffer, filter.fragmentStart);
}

// What the filter lets through for a line taken: whether it may close, and
// whether it is to be examined at all.
struct LineChances {
  bool mayClose;
  bool examine;
};

inline LineChances FilterLine(LineFilter& filter, const LogLine& line) {
  const bool mayClose =
      !filter.fragmentEmpty && line.offset + line.length > filter.noFragmentBefore;
  filter.askAgain = mayClose;
  const bool mayOpen =
      filter.everyLineMayOpen ||
      (line.length > OpenMarkerColumn && (line.text[OpenMarkerColumn] == filter.markerAStart ||
                                          line.text[OpenMarkerColumn] == filter.markerBStart));
  return {mayClose, mayOpen || mayClose};
}
