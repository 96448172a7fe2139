// The two loops of the index builders (logscan/index_builders.h), written
// once over the lanes of a processor's compares. A lanes type holds `width`
// bytes (8, 16, 32 or 64) and gives:
// - Vector Load(const char* at): the `width` bytes at `at`;
// - Vector Spread(char byte): `byte` in every lane;
// - Mask Equal(Vector x, Vector want): which lanes of x equal those of want;
//   Mask And(Mask, Mask), Mask Or(Mask, Mask);
// - uint64_t GroupBits(const Mask* parts): the 64 / width masks of a group
//   of 64 bytes as 64 bits, bit i for byte i.
// A variant file defines its lanes and instantiates the loops in its
// builder; a new processor variant is a lanes type and a builder. A variant
// of a processor's extension (AVX2, AVX-512) is a file of its own that
// includes this header inside a target region (#pragma GCC target), so that
// the loops' instantiations are compiled for the extension and its
// primitives inline into them; it includes every header this one includes
// before the region, so that nothing else is compiled for the extension.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logscan/index_builders.h"

// The builders of the variant files: the one every processor has
// (index_builders_portable.cc), and those of x86-64's extensions.
extern const IndexBuilder PortableIndexBuilder;
extern const IndexBuilder Avx2IndexBuilder;
extern const IndexBuilder Avx512IndexBuilder;

// Fills the words for the whole 64-byte groups of the `count` bytes,
// marking every byte that is `first` or `second`; returns how many.
template <typename Lanes>
size_t IndexWordsOf(uint64_t* words, const char* bytes, size_t count, char first, char second) {
  constexpr size_t parts = 64 / Lanes::width;
  const typename Lanes::Vector wantFirst = Lanes::Spread(first);
  const typename Lanes::Vector wantSecond = Lanes::Spread(second);
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word) {
    typename Lanes::Mask hits[parts];
    for (size_t part = 0; part < parts; ++part) {
      const typename Lanes::Vector x = Lanes::Load(bytes + at + part * Lanes::width);
      hits[part] = Lanes::Or(Lanes::Equal(x, wantFirst), Lanes::Equal(x, wantSecond));
    }
    words[word] = Lanes::GroupBits(hits);
  }
  return word;
}

// A probe as the loop compares it: its two bytes spread over the lanes.
template <typename Lanes>
struct SpreadProbe {
  typename Lanes::Vector first;
  typename Lanes::Vector last;
  size_t lastAt;
};

template <typename Lanes>
SpreadProbe<Lanes> SpreadProbeOf(const TextProbe& probe) {
  return {Lanes::Spread(probe.first), Lanes::Spread(probe.last), probe.lastAt};
}

// Where `probe` stands among the lanes at `here`, whose bytes are `x`.
template <typename Lanes>
typename Lanes::Mask ProbeHits(const char* here, typename Lanes::Vector x,
                               const SpreadProbe<Lanes>& probe) {
  return Lanes::And(Lanes::Equal(x, probe.first),
                    Lanes::Equal(Lanes::Load(here + probe.lastAt), probe.last));
}

// The indexes of the first `groups` groups of a fill (IndexBuilder's
// indexFill), with or without the places of `second` among the chances, and
// with or without a byte that a line may start after besides the line-end
// bytes (brel-2's LF; brellin's LF is a line end). The probes are copied, so
// that the stores to the words cannot change them and they stay in
// registers; `held` is kept in a register for the same reason.
template <typename Lanes, bool secondIsChance, bool alsoStartsAfter>
size_t IndexGroupsOf(uint64_t* lineEndWords, ChanceWords chances, const char* bytes, size_t groups,
                     char first, char second, const ChanceProbes& given) {
  constexpr size_t parts = 64 / Lanes::width;
  const ChanceProbes probes = given;
  const typename Lanes::Vector wantFirst = Lanes::Spread(first);
  const typename Lanes::Vector wantSecond = Lanes::Spread(second);
  const typename Lanes::Vector wantStartAfter = Lanes::Spread(probes.alsoStartsAfter);
  const SpreadProbe<Lanes> markerA = SpreadProbeOf<Lanes>(probes.markerA);
  const SpreadProbe<Lanes> markerB = SpreadProbeOf<Lanes>(probes.markerB);
  const SpreadProbe<Lanes> fragment = SpreadProbeOf<Lanes>(probes.fragment);
  const size_t columnAhead = probes.markerColumn + 1;
  size_t held = 0;
  for (size_t group = 0; group < groups; ++group) {
    typename Lanes::Mask lineEnds[parts];
    typename Lanes::Mask places[parts];
    for (size_t part = 0; part < parts; ++part) {
      const char* here = bytes + group * 64 + part * Lanes::width;
      const typename Lanes::Vector x = Lanes::Load(here);
      const typename Lanes::Mask seconds = Lanes::Equal(x, wantSecond);
      lineEnds[part] = Lanes::Or(Lanes::Equal(x, wantFirst), seconds);
      typename Lanes::Mask starts = lineEnds[part];
      if constexpr (alsoStartsAfter) starts = Lanes::Or(starts, Lanes::Equal(x, wantStartAfter));
      // A marker counts at the column of the line that would start after
      // this byte, and marks this byte, so that the chances of markers and
      // fragments are one mask before they become bits.
      const char* column = here + columnAhead;
      const typename Lanes::Vector atColumn = Lanes::Load(column);
      const typename Lanes::Mask markers =
          Lanes::Or(ProbeHits(column, atColumn, markerA), ProbeHits(column, atColumn, markerB));
      places[part] = Lanes::Or(Lanes::And(starts, markers), ProbeHits(here, x, fragment));
      if constexpr (secondIsChance) places[part] = Lanes::Or(places[part], seconds);
    }
    const uint64_t bits = Lanes::GroupBits(places);
    lineEndWords[group] = Lanes::GroupBits(lineEnds);
    chances.words[group] = bits;
    chances.heldWords[held] = static_cast<uint16_t>(group);
    held += bits != 0 ? 1 : 0;
  }
  return held;
}

template <typename Lanes>
size_t IndexFillOf(uint64_t* lineEndWords, ChanceWords chances, const char* bytes, size_t groups,
                   char first, char second, const ChanceProbes& probes) {
  // The loop for each way of the probes: [secondIsChance][alsoStartsAfter].
  constexpr decltype(&IndexGroupsOf<Lanes, false, false>) loops[2][2] = {
      {IndexGroupsOf<Lanes, false, false>, IndexGroupsOf<Lanes, false, true>},
      {IndexGroupsOf<Lanes, true, false>, IndexGroupsOf<Lanes, true, true>},
  };
  const bool alsoStartsAfter = probes.alsoStartsAfter != first && probes.alsoStartsAfter != second;
  return loops[probes.secondIsChance][alsoStartsAfter](lineEndWords, chances, bytes, groups, first,
                                                       second, probes);
}
