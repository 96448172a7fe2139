// The line filter's chance index: the places in a fill of a reader's buffer
// where a line may open or close, built through the buffer's fill hook in
// the pass that indexes its line ends, and how each fill's places are keyed.
// Where a line may open: before a line that may start, where a marker's
// probe stands at that line's marker column (the fill's first line, which
// no byte of the fill comes before, the filter looks at itself); where it
// may close: where the probe of the fragment the fill is keyed on stands;
// with brel-2's rule where its 0x1A stands. What a probe,
// a column or a fragment is, the filter (logscan/line_filter.h) says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "logscan/index_builders.h"
#include "logscan/line_buffer.h"

// The fills between two in which the chance places are keyed on the
// fragment that was the more common when last counted, so that a change
// in how often each occurs is seen.
constexpr uint32_t KeyTrialFills = 256;

// How the chance places of each fill are keyed. A line can close only when
// it holds both fragments, so a fill is keyed on one of them: on the one
// with which the last fill keyed on it held fewer words of chances (the
// markers' places being the same with either), and every KeyTrialFills
// fills on the other, which counts it afresh. With one key alone (no line
// can close) every fill takes it.
struct ChanceKeying {
  // The probes of a fill keyed on fragment A (0) or B (1).
  ChanceProbes probes[2];
  bool twoKeys;
  // The fragment the present fill is keyed on.
  size_t key;
  // The words of chances held by the last fill keyed on each fragment.
  size_t held[2];
  // The fills keyed on `key` in a row.
  uint32_t fillsOnKey;
};

// The chance places of a fill: bit i % 64 of word i / 64 is set when place
// i is a chance place, and heldWords lists the `held` words that are not 0,
// in order.
struct ChanceIndex {
  uint64_t words[(LogBufferSize + 63) / 64];
  uint16_t heldWords[(LogBufferSize + 63) / 64];
  size_t held = 0;
  ChanceKeying keying{};
};

// Indexes the line ends of the `count` bytes (at most LogBufferSize) at
// `bytes` with `builder` into `index` and their chance places with `probes`
// into `chances`: the builder takes the whole groups whose compares stay
// within the bytes, the last places are taken one at a time.
void IndexFillWith(const IndexBuilder& builder, LineEndIndex& index, ChanceIndex& chances,
                   const char* bytes, size_t count, char first, char second,
                   const ChanceProbes& probes);

// Makes every fill of `buffer`, from the present one on, index its chance
// places into `chances`, keyed by `keying`, with its line ends. `chances`
// must last as long as the buffer is filled.
void IndexChancesOf(ChanceIndex& chances, LineBuffer& buffer, const ChanceKeying& keying,
                    const LineEndBytes& ends);
