// The index builders: the pass over a fill of a reader's buffer that marks,
// in words of 64 bits, where its two line-end bytes stand and, for the line
// filter, where a line may open or close. They know bytes, bits and the
// probes they are given, nothing of lines or texts. Each builder is one
// generic loop (logscan/index_loops.h) over the lanes of a processor's
// compares, instantiated in the variant file that the build chose for the
// processor: index_builders_x86_64.cc (portable, SSE2, and AVX2 and AVX-512
// where the processor has them), index_builders_aarch64.cc (portable,
// NEON) or index_builders_other.cc (portable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The two bytes of a text that its candidates are compared on: its first
// and a later one (lastAt, below the text's length and 256; 0 for a text of
// one byte).
struct TextProbe {
  char first;
  char last;
  size_t lastAt;
};

// The probes of the places in a fill where a line may open or close: the two
// markers (they may be the same probe), which count only at a line's column
// `markerColumn` (0-based), and the fragment the fill is keyed on, which
// counts anywhere. A marker is looked for markerColumn + 1 bytes after each
// byte that a line may start after, a line-end byte or `alsoStartsAfter`
// (brel-2's LF, which ends a line after a CR), and marks that byte.
struct ChanceProbes {
  TextProbe markerA;
  TextProbe markerB;
  TextProbe fragment;
  size_t markerColumn;
  char alsoStartsAfter;
  // Whether a place holding the line-end index's second byte is a chance
  // place too: brel-2's 0x1A, which ends the log.
  bool secondIsChance;
};

// How far past a place the compares read: the largest of the fragment's
// lastAt and the markers' lastAt past their column.
inline size_t ChanceReach(const ChanceProbes& probes) {
  const size_t marker =
      probes.markerA.lastAt > probes.markerB.lastAt ? probes.markerA.lastAt : probes.markerB.lastAt;
  const size_t markerReach = probes.markerColumn + 1 + marker;
  return markerReach > probes.fragment.lastAt ? markerReach : probes.fragment.lastAt;
}

// Where a builder keeps the chance places of a fill: bit i % 64 of
// words[i / 64] is set when place i is a chance place; heldWords lists the
// numbers of the words that are not 0, in order.
struct ChanceWords {
  uint64_t* words;
  uint16_t* heldWords;
};

// A way to build the indexes of a fill with the processor's compares:
// - indexWords fills the words for the whole 64-byte groups of the `count`
//   bytes at `bytes`, marking every byte that is `first` or `second`, and
//   returns how many words it filled (count / 64).
// - indexFill does the same for the first `groups` groups of 64 bytes and
//   keeps their chance places with `probes` in `chances`: where `first`,
//   `second` or alsoStartsAfter stands with a marker's probe
//   markerColumn + 1 bytes on, where the fragment's probe stands and, with
//   secondIsChance, where `second` does. It returns how many words it held;
//   the compares of the last group read up to ChanceReach bytes past it,
//   which the bytes must hold.
struct IndexBuilder {
  const char* name;
  size_t (*indexWords)(uint64_t* words, const char* bytes, size_t count, char first, char second);
  size_t (*indexFill)(uint64_t* lineEndWords, ChanceWords chances, const char* bytes, size_t groups,
                      char first, char second, const ChanceProbes& probes);
};

// The builders this program can use on this processor: the portable one
// (eight bytes at a time in a 64-bit word), then those of the processor's
// own vector compares that it has, widest last.
std::span<const IndexBuilder> IndexBuilders();

// The environment variable with which a developer names the builder that
// every fill of a run takes, one of the names of IndexBuilders(); unset or
// empty, the widest.
constexpr const char* IndexBuilderVariable = "BREL_INDEX_BUILDER";

// Makes every fill from now on take the builder named `name` (empty: the
// widest), before any thread scans. Returns an empty text, or, where this
// processor has no builder of that name (nothing changed), why: "no index
// builder "avx512" on this processor; it has: portable sse2 avx2".
std::string ChooseIndexBuilder(std::string_view name);

// The builder the fills take: the chosen one, or the widest.
const IndexBuilder& RunIndexBuilder();
