// The chance index: the builder's groups, the last places one at a time,
// and the key of each fill.
#include "logscan/chance_index.h"

namespace {

// True when `probe` stands at `place` of the `count` bytes.
bool ProbeStands(const char* bytes, size_t count, size_t place, const TextProbe& probe) {
  return place + probe.lastAt < count && bytes[place] == probe.first &&
         bytes[place + probe.lastAt] == probe.last;
}

// The rule of a chance place, for the places past the builder's groups.
bool IsChancePlace(const char* bytes, size_t count, size_t place, char first, char second,
                   const ChanceProbes& probes) {
  if (probes.secondIsChance && bytes[place] == second) return true;
  if (ProbeStands(bytes, count, place, probes.fragment)) return true;
  const size_t column = place + probes.markerColumn + 1;
  const char byte = bytes[place];
  return (byte == first || byte == second || byte == probes.alsoStartsAfter) &&
         (ProbeStands(bytes, count, column, probes.markerA) ||
          ProbeStands(bytes, count, column, probes.markerB));
}

}  // namespace

void IndexFillWith(const IndexBuilder& builder, LineEndIndex& index, ChanceIndex& chances,
                   const char* bytes, size_t count, char first, char second,
                   const ChanceProbes& probes) {
  const size_t reach = ChanceReach(probes);
  const size_t groups = count >= 64 + reach ? (count - reach) / 64 : 0;
  size_t held = builder.indexFill(index.words, {chances.words, chances.heldWords}, bytes, groups,
                                  first, second, probes);
  IndexBytePairFrom(builder, index, groups, bytes, count, first, second);
  for (size_t group = groups; group * 64 < count; ++group) {
    uint64_t bits = 0;
    for (size_t place = group * 64; place < group * 64 + 64 && place < count; ++place)
      if (IsChancePlace(bytes, count, place, first, second, probes))
        bits |= uint64_t{1} << (place % 64);
    chances.words[group] = bits;
    chances.heldWords[held] = static_cast<uint16_t>(group);
    held += bits != 0 ? 1 : 0;
  }
  chances.held = held;
}

namespace {

// The fragment a fill is keyed on: the one with which a fill held fewer
// words of chances when last counted (the one keyed so far on a tie), but
// the other after KeyTrialFills fills in a row, so that its count is taken
// afresh. Both counts start at 0, so that the first two fills count one
// each.
size_t NextKey(ChanceKeying& keying) {
  const size_t other = 1 - keying.key;
  if (++keying.fillsOnKey >= KeyTrialFills || keying.held[other] < keying.held[keying.key]) {
    keying.fillsOnKey = 0;
    return other;
  }
  return keying.key;
}

// The fill hook: the line ends and the chance places of the buffer's bytes.
void IndexChances(void* owner, LineBuffer& buffer, const LineEndBytes& ends) {
  ChanceIndex& chances = *static_cast<ChanceIndex*>(owner);
  ChanceKeying& keying = chances.keying;
  if (keying.twoKeys) keying.key = NextKey(keying);
  IndexFillWith(RunIndexBuilder(), buffer.lineEnds, chances, buffer.bytes, buffer.end, ends.first,
                ends.second, keying.probes[keying.key]);
  keying.held[keying.key] = chances.held;
}

}  // namespace

void IndexChancesOf(ChanceIndex& chances, LineBuffer& buffer, const ChanceKeying& keying,
                    const LineEndBytes& ends) {
  chances.keying = keying;
  SetFillHook(buffer, {IndexChances, &chances}, ends);
}
