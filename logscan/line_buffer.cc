// The line buffer: its bytes from the heap, the indexes built at each fill
// with the widest builder the processor has or the one a developer chose
// (the portable one is here): the
// line ends, and for a line filter the chance places with them; and the
// fill's start.
#include "logscan/line_buffer.h"

#include "platform/platform.h"

namespace {

constexpr uint64_t LowBits = 0x7F7F7F7F7F7F7F7F;

// 0x80 in each byte of `word` that equals the byte `pattern` holds in all
// eight, 0 in every other byte. The sum cannot carry from one byte into the
// next, so a match never marks its neighbour.
inline uint64_t MatchingBytes(uint64_t word, uint64_t pattern) {
  const uint64_t differ = word ^ pattern;
  return ~(((differ & LowBits) + LowBits) | differ | LowBits);
}

// `byte` in all eight bytes of a word.
inline uint64_t Spread(char byte) {
  return uint64_t{0x0101010101010101} * static_cast<uint8_t>(byte);
}

// The eight bytes at `at`, the first in the low byte.
inline uint64_t LoadEight(const char* at) {
  uint64_t eight;
  std::memcpy(&eight, at, 8);
  if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
  return eight;
}

// The top bits of MatchingBytes' eight bytes as eight bits, gathered by one
// multiply (bit 8k + 7 goes to bit 56 + k; the other products fall below
// bit 56 or above bit 63).
inline uint64_t GatherTopBits(uint64_t hits) {
  return (hits >> 7) * 0x0102040810204080 >> 56;
}

// Fills the words for the whole 64-byte groups, eight bytes at a time.
size_t IndexWordsPortably(uint64_t* words, const char* bytes, size_t count, char first,
                          char second) {
  const uint64_t wantFirst = Spread(first);
  const uint64_t wantSecond = Spread(second);
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 8; ++part) {
      const uint64_t eight = LoadEight(bytes + at + part * 8);
      bits |= GatherTopBits(MatchingBytes(eight, wantFirst) | MatchingBytes(eight, wantSecond))
              << (part * 8);
    }
    words[word] = bits;
  }
  return word;
}

// The same for the chance places: the line-end bits of each eight bytes as
// above, and for each probe the eight bytes at p and at p + lastAt, each
// compared with its probe byte, combined.
size_t IndexFillPortably(uint64_t* lineEndWords, ChanceIndex& chances, const char* bytes,
                         size_t groups, char first, char second, const ChanceProbes& given) {
  // A copy, which the stores to the words cannot change: its bytes and
  // offsets stay in registers.
  const ChanceProbes probes = given;
  auto hitsOf = [](const char* here, uint64_t eight, const TextProbe& probe) {
    return MatchingBytes(eight, Spread(probe.first)) &
           MatchingBytes(LoadEight(here + probe.lastAt), Spread(probe.last));
  };
  const uint64_t wantFirst = Spread(first);
  const uint64_t wantSecond = Spread(second);
  uint64_t lineEndsBefore = LineEndBeforeFill;
  size_t held = 0;
  for (size_t group = 0; group < groups; ++group) {
    uint64_t lineEnds = 0;
    uint64_t markers = 0;
    uint64_t fragment = 0;
    uint64_t second = 0;
    for (size_t part = 0; part < 8; ++part) {
      const char* here = bytes + group * 64 + part * 8;
      const uint64_t eight = LoadEight(here);
      const uint64_t isSecond = MatchingBytes(eight, wantSecond);
      lineEnds |= GatherTopBits(MatchingBytes(eight, wantFirst) | isSecond) << (part * 8);
      if (probes.secondIsChance) second |= GatherTopBits(isSecond) << (part * 8);
      markers |=
          GatherTopBits(hitsOf(here, eight, probes.markerA) | hitsOf(here, eight, probes.markerB))
          << (part * 8);
      fragment |= GatherTopBits(hitsOf(here, eight, probes.fragment)) << (part * 8);
    }
    KeepGroup(lineEndWords, chances, held, group, lineEnds, markers, fragment, second,
              lineEndsBefore);
  }
  return held;
}

}  // namespace

const IndexBuilder PortableIndexBuilder{"portable", IndexWordsPortably, IndexFillPortably};

namespace {

// Indexes the line ends of the bytes from word `word` on, whose groups
// before it are indexed, and clears the words past them.
void IndexLineEndsFrom(const IndexBuilder& builder, LineEndIndex& index, size_t word,
                       const char* bytes, size_t count, char first, char second) {
  word +=
      builder.indexWords(index.words + word, bytes + word * 64, count - word * 64, first, second);
  // The last bytes that fill no whole word, one at a time.
  const size_t at = word * 64;
  if (at < count) {
    uint64_t bits = 0;
    for (size_t i = at; i < count; ++i)
      if (bytes[i] == first || bytes[i] == second) bits |= uint64_t{1} << (i - at);
    index.words[word++] = bits;
  }
  // NearMarkedByte reads up to five words from the one holding `count`.
  for (size_t clear = 0; clear <= NearReach / 64; ++clear) index.words[word + clear] = 0;
  index.count = count;
}

// True when the index marks the byte `back` bytes before `place`, or when
// that is the byte just before the indexed ones, where a line may end.
bool LineEndStandsBack(const LineEndIndex& index, size_t place, size_t back) {
  if (place + 1 == back) return true;
  if (place < back) return false;
  const size_t at = place - back;
  return (index.words[at / 64] >> (at % 64) & 1) != 0;
}

// True when `probe` stands at `place` of the `count` bytes.
bool ProbeStands(const char* bytes, size_t count, size_t place, const TextProbe& probe) {
  return place + probe.lastAt < count && bytes[place] == probe.first &&
         bytes[place + probe.lastAt] == probe.last;
}

// The rule of a chance place, for the places past the builder's groups.
bool IsChancePlace(const LineEndIndex& index, const char* bytes, size_t count, size_t place,
                   char second, const ChanceProbes& probes) {
  if (probes.secondIsChance && bytes[place] == second) return true;
  if (ProbeStands(bytes, count, place, probes.fragment)) return true;
  return (ProbeStands(bytes, count, place, probes.markerA) ||
          ProbeStands(bytes, count, place, probes.markerB)) &&
         (LineEndStandsBack(index, place, OpenMarkerColumn + 1) ||
          LineEndStandsBack(index, place, OpenMarkerColumn + 2));
}

}  // namespace

void IndexBytePairWith(const IndexBuilder& builder, LineEndIndex& index, const char* bytes,
                       size_t count, char first, char second) {
  IndexLineEndsFrom(builder, index, 0, bytes, count, first, second);
}

void IndexFillWith(const IndexBuilder& builder, LineEndIndex& index, ChanceIndex& chances,
                   const char* bytes, size_t count, char first, char second,
                   const ChanceProbes& probes) {
  const size_t reach = ChanceReach(probes);
  const size_t groups = count >= 64 + reach ? (count - reach) / 64 : 0;
  size_t held = builder.indexFill(index.words, chances, bytes, groups, first, second, probes);
  IndexLineEndsFrom(builder, index, groups, bytes, count, first, second);
  for (size_t group = groups; group * 64 < count; ++group) {
    uint64_t bits = 0;
    for (size_t place = group * 64; place < group * 64 + 64 && place < count; ++place)
      if (IsChancePlace(index, bytes, count, place, second, probes))
        bits |= uint64_t{1} << (place % 64);
    chances.words[group] = bits;
    chances.heldWords[held] = static_cast<uint16_t>(group);
    held += bits != 0 ? 1 : 0;
  }
  chances.held = held;
}

void TakeLineBuffer(LineBuffer& buffer) {
  buffer.bytes = static_cast<char*>(GetMemoryBlock(LogBufferSize));
}

bool TryTakeLineBuffer(LineBuffer& buffer) {
  buffer.bytes = static_cast<char*>(TryGetMemoryBlock(LogBufferSize));
  return buffer.bytes != nullptr;
}

void GiveLineBufferBack(LineBuffer& buffer) {
  ReleaseMemoryBlock(buffer.bytes);
  buffer.bytes = nullptr;
}

namespace {

// The builder that every fill takes, once one is chosen.
const IndexBuilder* ChosenBuilder = nullptr;

}  // namespace

std::string ChooseIndexBuilder(std::string_view name) {
  std::string names;
  for (const IndexBuilder& builder : IndexBuilders()) {
    if (name.empty() ? &builder == &IndexBuilders().back() : name == builder.name) {
      ChosenBuilder = &builder;
      return {};
    }
    names += names.empty() ? "" : " ";
    names += builder.name;
  }
  return "no index builder \"" + std::string(name) + "\" on this processor; it has: " + names;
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

// Indexes the buffer's bytes: their line ends, and their chance places when
// a filter asked for them.
void IndexFill(LineBuffer& buffer, const LineEndBytes& ends) {
  static const IndexBuilder& widest = IndexBuilders().back();
  const IndexBuilder& builder = ChosenBuilder != nullptr ? *ChosenBuilder : widest;
  if (buffer.withChances) {
    ChanceKeying& keying = buffer.keying;
    if (keying.twoKeys) keying.key = NextKey(keying);
    IndexFillWith(builder, buffer.lineEnds, buffer.chances, buffer.bytes, buffer.end, ends.first,
                  ends.second, keying.probes[keying.key]);
    keying.held[keying.key] = buffer.chances.held;
  } else {
    IndexBytePairWith(builder, buffer.lineEnds, buffer.bytes, buffer.end, ends.first, ends.second);
  }
}

}  // namespace

void IndexChancesFrom(LineBuffer& buffer, const ChanceKeying& keying, const LineEndBytes& ends) {
  buffer.withChances = true;
  buffer.keying = keying;
  if (buffer.pos < buffer.end) IndexFill(buffer, ends);
}

void StartFill(LineBuffer& buffer, size_t count, uint64_t startOffset, const LineEndBytes& ends) {
  buffer.pos = 0;
  buffer.end = count;
  buffer.startOffset = startOffset;
  IndexFill(buffer, ends);
  ++buffer.fills;
}
