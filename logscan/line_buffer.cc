// The line buffer: its bytes from the heap, the index built at each fill
// with the widest builder the processor has (the portable one is here), and
// the fill's start.
#include "logscan/line_buffer.h"

#include <iterator>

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

// Fills the words for the whole 64-byte groups, eight bytes at a time: the
// top bit of each matching byte, gathered into eight bits by one multiply
// (bit 8k + 7 goes to bit 56 + k; the other products fall below bit 56 or
// above bit 63).
size_t IndexWordsPortably(uint64_t* words, const char* bytes, size_t count, char first,
                          char second) {
  const uint64_t wantFirst = uint64_t{0x0101010101010101} * static_cast<uint8_t>(first);
  const uint64_t wantSecond = uint64_t{0x0101010101010101} * static_cast<uint8_t>(second);
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 8; ++part) {
      uint64_t eight;
      std::memcpy(&eight, bytes + at + part * 8, 8);
      if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
      const uint64_t hits = MatchingBytes(eight, wantFirst) | MatchingBytes(eight, wantSecond);
      bits |= ((hits >> 7) * 0x0102040810204080 >> 56) << (part * 8);
    }
    words[word] = bits;
  }
  return word;
}

// The same for the candidates of three texts: for each probe, the eight
// bytes at p, at p + secondAt and at p + lastAt, each compared with its probe
// byte, and the results combined.
size_t IndexCandidatesPortably(uint64_t* wordsAB, uint64_t* wordsC, const char* bytes, size_t count,
                               const CandidateProbes& probes) {
  auto spread = [](char byte) { return uint64_t{0x0101010101010101} * static_cast<uint8_t>(byte); };
  auto load = [](const char* at) {
    uint64_t eight;
    std::memcpy(&eight, at, 8);
    if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
    return eight;
  };
  auto hitsOf = [&](const char* here, const TextProbe& probe) {
    return MatchingBytes(load(here), spread(probe.first)) &
           MatchingBytes(load(here + probe.secondAt), spread(probe.second)) &
           MatchingBytes(load(here + probe.lastAt), spread(probe.last));
  };
  auto gather = [](uint64_t hits) { return (hits >> 7) * 0x0102040810204080 >> 56; };
  const size_t reach = CandidateReach(probes);
  size_t word = 0;
  for (size_t at = 0; at + 64 + reach <= count; at += 64, ++word) {
    uint64_t bitsAB = 0;
    uint64_t bitsC = 0;
    for (size_t part = 0; part < 8; ++part) {
      const char* here = bytes + at + part * 8;
      bitsAB |= gather(hitsOf(here, probes.a) | hitsOf(here, probes.b)) << (part * 8);
      bitsC |= gather(hitsOf(here, probes.c)) << (part * 8);
    }
    wordsAB[word] = bitsAB;
    wordsC[word] = bitsC;
  }
  return word;
}

}  // namespace

const IndexBuilder PortableIndexBuilder{"portable", IndexWordsPortably, IndexCandidatesPortably};

void IndexBytePairWith(const IndexBuilder& builder, LineEndIndex& index, const char* bytes,
                       size_t count, char first, char second) {
  size_t word = builder.indexWords(index.words, bytes, count, first, second);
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

void IndexBytePair(LineEndIndex& index, const char* bytes, size_t count, char first, char second) {
  static const IndexBuilder& widest = IndexBuilders().back();
  IndexBytePairWith(widest, index, bytes, count, first, second);
}

void IndexCandidatesWith(const IndexBuilder& builder, LineEndIndex& ab, LineEndIndex& c,
                         const char* bytes, size_t count, const CandidateProbes& probes) {
  size_t word = builder.indexCandidates(ab.words, c.words, bytes, count, probes);
  // The last places, fewer than 64 + 255, one at a time.
  auto stands = [&](size_t i, const TextProbe& probe) {
    return i + probe.lastAt < count && bytes[i] == probe.first &&
           bytes[i + probe.secondAt] == probe.second && bytes[i + probe.lastAt] == probe.last;
  };
  for (; word * 64 < count; ++word) {
    uint64_t bitsAB = 0;
    uint64_t bitsC = 0;
    for (size_t i = word * 64; i < word * 64 + 64 && i < count; ++i) {
      if (stands(i, probes.a) || stands(i, probes.b)) bitsAB |= uint64_t{1} << (i - word * 64);
      if (stands(i, probes.c)) bitsC |= uint64_t{1} << (i - word * 64);
    }
    ab.words[word] = bitsAB;
    c.words[word] = bitsC;
  }
  // Clear up to the words that NearMarkedByte reads from the one holding
  // `count`.
  const size_t lastRead = (count + 63) / 64 + NearReach / 64;
  for (; word <= lastRead && word < std::size(ab.words); ++word) {
    ab.words[word] = 0;
    c.words[word] = 0;
  }
  ab.count = count;
  c.count = count;
}

void IndexCandidates(LineEndIndex& ab, LineEndIndex& c, const char* bytes, size_t count,
                     const CandidateProbes& probes) {
  static const IndexBuilder& widest = IndexBuilders().back();
  IndexCandidatesWith(widest, ab, c, bytes, count, probes);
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

void StartFill(LineBuffer& buffer, size_t count, uint64_t startOffset, const LineEndBytes& ends) {
  buffer.pos = 0;
  buffer.end = count;
  buffer.startOffset = startOffset;
  IndexBytePair(buffer.lineEnds, buffer.bytes, count, ends.first, ends.second);
  ++buffer.fills;
}
