// The line filter of the one-core and the split pass: the lines that can
// neither open nor close are passed over unseen, found from the reader's
// buffer alone, so that a line costs nothing unless it may matter.
// - At each fill the pass that indexes the buffer's line ends also marks its
//   chance places (logscan/chance_index.h): a CR or an LF, after which a
//   line may start, with a marker's probe (its first byte and a later one)
//   16 bytes on, since a line can open only when a marker stands whole at
//   its byte 16; where the probe of one of the two fragments stands, since a
//   line can close only when both stand whole in its text, so that the
//   fragment whose probe stands at fewer places serves (the index counts
//   them and keys each fill on the rarer); and with brel-2's rule where a
//   0x1A stands. The first line of a fill, after no byte of it, the filter
//   looks at itself when it starts on the fill.
// - A chance is where the keyed fragment stands whole, or where a 0x1A
//   stands with brel-2's rule (the log ends at it), or where a marker stands
//   whole at byte 16 of a line that starts after the place marked before it,
//   with no line end between.
// - From a line start, the lines up to the one that holds the next chance are
//   passed over; the line that holds it, and a line that the buffer does not
//   hold whole, are taken and examined. Only with an empty marker, with which
//   every line opens, is every line taken and examined.
// The filter lets through every line that examining would find to open or
// close, so it changes no record, and it changes no read of the log.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logscan/chance_index.h"
#include "logscan/index_builders.h"
#include "logscan/line_buffer.h"
#include "logscan/line_examination.h"

struct LineFilter {
  // With an empty marker every line may open (and is examined, so that one
  // past 4 GiB ends the run with 201).
  bool everyLineMayOpen;
  std::string_view markerA;
  std::string_view markerB;
  // The two fragments; when either is empty no line is a closing line, and
  // neither is looked for.
  std::string_view fragments[2];
  bool mayClose;
  // The fragment the fill's chance places are keyed on.
  std::string_view keyFragment;
  // The chance places of the reader's buffer, indexed at each fill, and the
  // fill they are of.
  ChanceIndex chances;
  uint64_t fill;
  // The chance places of the fill not yet gone through: the words of the
  // chance index from its held word nextHeld on, of whose first
  // only the bits in `pending` are left. Every place before them lies before
  // the buffer's pos or is no chance.
  size_t nextHeld = 0;
  uint64_t pending = 0;
  // One past the chance NextChance found last, which serves again while pos
  // has not passed it; 0 for none.
  size_t pastFound = 0;
  // The start of the line that holds that chance, once pos has been moved
  // to it, so that the call that follows takes the line at once.
  size_t foundLineStart = SIZE_MAX;
};

// The probe of a text that is not empty: its first byte, and its last byte
// that is not a blank (or its last, when all past the first are blanks).
// Words end in blanks, and a blank is common in any line, so the last
// letter tells more; and a byte far from the first tells more than the
// second, which in a word follows the first by the rules of the language.
inline TextProbe ProbeOf(std::string_view text) {
  size_t lastAt = text.size() - 1;
  while (lastAt > 1 && text[lastAt] == ' ') --lastAt;
  return {text.front(), text[lastAt], lastAt};
}

// The probes of a fill keyed on the fragment with probe `fragment`.
inline ChanceProbes ProbesKeyedOn(const LineFilter& filter, const TextProbe& fragment,
                                  bool secondIsChance) {
  return {ProbeOf(filter.markerA), ProbeOf(filter.markerB), fragment, OpenMarkerColumn, LineFeed,
          secondIsChance};
}

// Starts the filter of the lines of `buffer`, whose fills from the present
// one on index their chance places.
inline void StartLineFilter(LineFilter& filter, const LogScanTexts& texts, LineBuffer& buffer,
                            const LineEndBytes& ends) {
  filter.markerA = ShortStringView(texts.openMarkerA);
  filter.markerB = ShortStringView(texts.openMarkerB);
  filter.fragments[0] = ShortStringView(texts.closeFragmentA);
  filter.fragments[1] = ShortStringView(texts.closeFragmentB);
  filter.mayClose = !filter.fragments[0].empty() && !filter.fragments[1].empty();
  filter.everyLineMayOpen = filter.markerA.empty() || filter.markerB.empty();
  filter.fill = UINT64_MAX;
  if (filter.everyLineMayOpen) return;
  // Where no line can close, the fill is keyed on marker A's probe, whose
  // places are no chance of closing. With brel-2's rule a 0x1A is a chance
  // place: the log ends there.
  const bool secondIsChance = !ends.secondEndsLine;
  ChanceKeying keying{};
  keying.twoKeys = filter.mayClose;
  for (size_t key = 0; key < 2; ++key)
    keying.probes[key] = ProbesKeyedOn(
        filter, filter.mayClose ? ProbeOf(filter.fragments[key]) : ProbeOf(filter.markerA),
        secondIsChance);
  IndexChancesOf(filter.chances, buffer, keying, ends);
}

// True when `text`, not empty, stands whole in the buffer's bytes at `at`.
// The first byte is compared first: a place that holds a marker's or a
// fragment's probe seldom holds the other texts' first bytes.
inline bool StandsAt(const LineBuffer& buffer, size_t at, std::string_view text) {
  return at + text.size() <= buffer.end && buffer.bytes[at] == text.front() &&
         SameBytes(buffer.bytes + at, text.data(), text.size());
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

// True when the byte at `at` ends the log: brel-2's 0x1A.
inline bool EndsText(const LineBuffer& buffer, const LineEndBytes& ends, size_t at) {
  return !ends.secondEndsLine && buffer.bytes[at] == ends.second;
}

// True when a marker stands whole at `at`, byte 16 of a line that starts at
// or after pos, with no line end before it.
inline bool OpensAt(const LineFilter& filter, const LineBuffer& buffer, const LineEndBytes& ends,
                    size_t at) {
  if (at < buffer.pos + OpenMarkerColumn) return false;
  const size_t start = at - OpenMarkerColumn;
  return (StandsAt(buffer, at, filter.markerA) || StandsAt(buffer, at, filter.markerB)) &&
         LineStartsAt(buffer, ends, start) && NextMarkedByte(buffer.lineEnds, start) >= at;
}

// The chance that the chance place `at`, at or after pos - 1, tells of:
// `at` itself, where the log ends or the keyed fragment stands whole (at or
// after pos), or byte 16 of the line that starts after it, where a marker
// opens it; the buffer's end for none.
inline size_t ChanceOf(const LineFilter& filter, const LineBuffer& buffer, const LineEndBytes& ends,
                       size_t at) {
  if (at >= buffer.pos &&
      (EndsText(buffer, ends, at) || (filter.mayClose && StandsAt(buffer, at, filter.keyFragment))))
    return at;
  const size_t column = at + 1 + OpenMarkerColumn;
  return OpensAt(filter, buffer, ends, column) ? column : buffer.end;
}

// Starts going through the chance places of the buffer's present fill, pos
// being a line start. No place of the fill comes before its first line, so
// whether a marker opens that line is looked at here: its byte 16 is then
// the chance found first.
inline void StartFillPlaces(LineFilter& filter, const LineBuffer& buffer,
                            const LineEndBytes& ends) {
  filter.fill = buffer.fills;
  filter.keyFragment = filter.fragments[filter.chances.keying.key];
  filter.nextHeld = 0;
  const size_t column = buffer.pos + OpenMarkerColumn;
  filter.pastFound = OpensAt(filter, buffer, ends, column) ? column + 1 : 0;
  filter.foundLineStart = SIZE_MAX;
  filter.pending = filter.chances.held != 0 ? filter.chances.words[filter.chances.heldWords[0]] : 0;
}

// The place of a chance in the first line from pos on that holds one (in
// the order of the places that tell of them), or the buffer's end when
// there is none. A place that is no chance never becomes one in this fill,
// since pos only moves on, so the places are gone through once a fill.
inline size_t NextChance(LineFilter& filter, const LineBuffer& buffer, const LineEndBytes& ends) {
  if (filter.pastFound > buffer.pos) return filter.pastFound - 1;
  const ChanceIndex& chances = filter.chances;
  while (filter.nextHeld < chances.held) {
    const size_t base = size_t{chances.heldWords[filter.nextHeld]} * 64;
    for (uint64_t bits = filter.pending; bits != 0; bits &= bits - 1) {
      const size_t at = base + static_cast<size_t>(std::countr_zero(bits));
      if (at + 1 < buffer.pos) continue;
      const size_t chance = ChanceOf(filter, buffer, ends, at);
      if (chance < buffer.end) {
        filter.pending = bits;
        filter.pastFound = chance + 1;
        return chance;
      }
    }
    if (++filter.nextHeld < chances.held)
      filter.pending = chances.words[chances.heldWords[filter.nextHeld]];
  }
  return buffer.end;
}

// Called at a line start, with the buffer holding bytes from there: moves
// pos past the lines that hold no chance, to the start of the line that
// holds the next one, or, when the buffer holds none, of its last line. With
// brel-2's rule a 0x1A before that next chance ends the log: pos goes to it.
// True when pos moved. A CR as the buffer's last byte is left with its line,
// whose line end may take an LF from the next fill.
inline bool PassOverPlainLines(LineFilter& filter, LineBuffer& buffer, const LineEndBytes& ends) {
  if (filter.everyLineMayOpen) return false;
  if (filter.fill != buffer.fills) StartFillPlaces(filter, buffer, ends);
  if (buffer.pos == filter.foundLineStart && filter.pastFound > buffer.pos) return false;
  const size_t next = NextChance(filter, buffer, ends);
  if (next < buffer.end && EndsText(buffer, ends, next)) {
    buffer.pos = next;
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
  if (next < buffer.end) filter.foundLineStart = start;
  return true;
}
