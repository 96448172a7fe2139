// The line filter of the one-core and the split pass: the lines that can
// neither open nor close are passed over unseen, found from indexes of the
// reader's buffer alone, so that a line costs nothing unless it may matter.
// - A line can open only when a marker stands whole at its byte 16. At each
//   fill the filter indexes the candidates for a marker in the buffer (a
//   vector search for its first, second and last bytes); a candidate is an
//   opening chance when the marker stands whole there and a line starts 15
//   bytes before it with no line end between, a fixed-offset test on the
//   line-end index.
// - A line can close only when fragment A stands whole in its text. At each
//   fill the filter indexes the candidates for fragment A in the same way;
//   one is a closing chance when fragment A stands whole there.
// - From a line start, the lines up to the one that holds the next chance are
//   passed over; the line that holds it, and a line that the buffer does not
//   hold whole, are taken and examined. Only with an empty marker, with which
//   every line opens, is every line taken and examined.
// The filter lets through every line that examining would find to open or
// close, so it changes no record, and it changes no read of the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logscan/line_buffer.h"
#include "logscan/line_examination.h"

struct LineFilter {
  // With an empty marker every line may open (and is examined, so that one
  // past 4 GiB ends the run with 201).
  bool everyLineMayOpen;
  std::string_view markerA;
  std::string_view markerB;
  // An empty fragment A makes no line a closing line and is never looked for.
  std::string_view fragmentA;
  // The fill of the reader's buffer that the indexes below are of.
  uint64_t fill;
  // The candidates in the fill for a marker, and for fragment A: where
  // three of their bytes stand.
  LineEndIndex markerAt;
  LineEndIndex fragmentAt;
  // brel-2: the fill's first 0x1A, which ends the log, or the fill's end.
  size_t endOfTextAt;
  // The searches of the fill so far, which serve every later line start up
  // to the place found, so that each candidate is compared once a fill: the
  // first place at or after `fragmentFrom` where fragment A stands whole, and
  // the first opening chance (a marker whole at byte 16 of a line) at or
  // after `openingFrom`.
  size_t nextFragment;
  size_t fragmentFrom;
  size_t nextOpening;
  size_t openingFrom;
};

inline void StartLineFilter(LineFilter& filter, const LogScanTexts& texts) {
  filter.markerA = ShortStringView(texts.openMarkerA);
  filter.markerB = ShortStringView(texts.openMarkerB);
  filter.fragmentA = ShortStringView(texts.closeFragmentA);
  filter.everyLineMayOpen = filter.markerA.empty() || filter.markerB.empty();
  filter.fill = UINT64_MAX;
}

// The probe of a text that is not empty: its first and second bytes, and
// its last byte that is not a blank (or its last, when all past the second
// are blanks). Words end in blanks, and a blank is common in any line, so
// the last letter tells more.
inline TextProbe ProbeOf(std::string_view text) {
  const size_t secondAt = text.size() > 1 ? 1 : 0;
  size_t lastAt = text.size() - 1;
  while (lastAt > secondAt + 1 && text[lastAt] == ' ') --lastAt;
  return {text.front(), text[secondAt], text[lastAt], secondAt, lastAt};
}

// True when `text` stands whole in the buffer's bytes at `at`.
inline bool StandsAt(const LineBuffer& buffer, size_t at, std::string_view text) {
  return at + text.size() <= buffer.end &&
         std::memcmp(buffer.bytes + at, text.data(), text.size()) == 0;
}

// Makes the filter's indexes those of the buffer's present fill: the
// candidates of the two markers, and of fragment A, in one pass.
inline void IndexFill(LineFilter& filter, const LineBuffer& buffer, const LineEndBytes& ends) {
  filter.fill = buffer.fills;
  // An empty fragment A is never looked for: its index is then of marker A.
  const TextProbe markerA = ProbeOf(filter.markerA);
  const TextProbe fragmentA = filter.fragmentA.empty() ? markerA : ProbeOf(filter.fragmentA);
  IndexCandidates(filter.markerAt, filter.fragmentAt, buffer.bytes, buffer.end,
                  {markerA, ProbeOf(filter.markerB), fragmentA});
  filter.nextFragment = 0;
  filter.fragmentFrom = 0;
  filter.nextOpening = 0;
  filter.openingFrom = 0;
  filter.endOfTextAt = buffer.end;
  if (!ends.secondEndsLine) {
    const void* found = std::memchr(buffer.bytes, ends.second, buffer.end);
    if (found != nullptr) filter.endOfTextAt = static_cast<const char*>(found) - buffer.bytes;
  }
}

// True when a line starts at `start`, at or after pos, which is a line
// start: at pos itself, or after a CR that no LF follows, or after an LF that
// ends a line (any LF with brellin's rule, one right after a CR with
// brel-2's).
inline bool LineStartsAt(const LineBuffer& buffer, const LineEndBytes& ends, size_t start) {
  if (start == buffer.pos) return true;
  const char before = buffer.bytes[start - 1];
  if (before == CarriageReturn) return buffer.bytes[start] != LineFeed;
  return before == LineFeed && (ends.secondEndsLine || (start - 1 > buffer.pos &&
                                                        buffer.bytes[start - 2] == CarriageReturn));
}

// The place of the first chance at or after pos: where fragment A stands, or
// a marker at byte 16 of a line; the buffer's end when there is none. A
// candidate that is no chance never becomes one in this fill, so the
// searches go on from where they stopped.
inline size_t NextChance(LineFilter& filter, const LineBuffer& buffer, const LineEndBytes& ends) {
  const size_t pos = buffer.pos;
  if (filter.fragmentA.empty()) {
    filter.nextFragment = buffer.end;
  } else if (filter.nextFragment < pos) {
    size_t at = filter.fragmentFrom > pos ? filter.fragmentFrom : pos;
    for (;; ++at) {
      at = NextMarkedByte(filter.fragmentAt, at);
      if (at >= buffer.end || StandsAt(buffer, at, filter.fragmentA)) break;
    }
    filter.nextFragment = at;
    filter.fragmentFrom = at + 1;
  }
  if (filter.nextOpening < pos + OpenMarkerColumn) {
    size_t at =
        filter.openingFrom > pos + OpenMarkerColumn ? filter.openingFrom : pos + OpenMarkerColumn;
    for (;; ++at) {
      at = NextMarkedByte(filter.markerAt, at);
      if (at >= buffer.end) break;
      const size_t start = at - OpenMarkerColumn;
      if ((StandsAt(buffer, at, filter.markerA) || StandsAt(buffer, at, filter.markerB)) &&
          LineStartsAt(buffer, ends, start) && NextMarkedByte(buffer.lineEnds, start) >= at)
        break;
    }
    filter.nextOpening = at;
    filter.openingFrom = at + 1;
  }
  return filter.nextOpening < filter.nextFragment ? filter.nextOpening : filter.nextFragment;
}

// Called at a line start, with the buffer holding bytes from there: moves
// pos past the lines that hold no chance, to the start of the line that
// holds the next one, or, when the buffer holds none, of its last line. With
// brel-2's rule a 0x1A before that next chance ends the log: pos goes to it.
// True when pos moved. A CR as the buffer's last byte is left with its line,
// whose line end may take an LF from the next fill.
inline bool PassOverPlainLines(LineFilter& filter, LineBuffer& buffer, const LineEndBytes& ends) {
  if (filter.everyLineMayOpen) return false;
  if (filter.fill != buffer.fills) IndexFill(filter, buffer, ends);
  const size_t next = NextChance(filter, buffer, ends);
  if (filter.endOfTextAt < next) {
    buffer.pos = filter.endOfTextAt;
    return true;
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
