// The line filter of the log scan: which lines can be opening or closing
// lines and so are examined. Most lines are neither, and cost a byte compare
// and an offset compare here:
// - a line can open only when a marker is empty or its byte 16 is the first
//   byte of a marker;
// - a line can close only when its text reaches the place where the reader's
//   buffer next holds the first byte of fragment A (one search of the buffer
//   serves every line up to there), and never when fragment A is empty.
// The filter passes every line that examining would find to open or close,
// so it changes no record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logscan/line_buffer.h"
#include "logscan/log_scan.h"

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
