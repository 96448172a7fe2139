// The line buffer's index builders for x86-64: 16 bytes at a time with SSE2,
// which every x86-64 processor has, and 32 with AVX2 where the processor has
// it. Built only for x86-64 (the build chooses this file).
#include <immintrin.h>

#include "logscan/line_buffer.h"

namespace {

// Fills the words for the whole 64-byte groups of the `count` bytes, 16
// bytes at a time: the compare gives 0xFF for a match, and the byte mask
// packs the 16 results into 16 bits. Returns the number of words filled.
size_t IndexWordsSse2(uint64_t* words, const char* bytes, size_t count, char first, char second) {
  const __m128i wantFirst = _mm_set1_epi8(first);
  const __m128i wantSecond = _mm_set1_epi8(second);
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 4; ++part) {
      const __m128i chunk =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + part * 16));
      const __m128i hit =
          _mm_or_si128(_mm_cmpeq_epi8(chunk, wantFirst), _mm_cmpeq_epi8(chunk, wantSecond));
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << (part * 16);
    }
    words[word] = bits;
  }
  return word;
}

// The same, 32 bytes at a time, for two bytes below 0x80 whose low four
// bits differ (CR, LF and 0x1A are such): a shuffle looks each byte's low
// four bits up in a table that holds `first` and `second` at theirs and
// elsewhere a byte of other low bits, and a byte is marked when it equals
// what it looked up. A byte of 0x80 or above looks up 0, which it is not.
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t MarksByTableAvx2(const char* at,
                                                                             __m256i lookUp) {
  const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return uint64_t{static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_shuffle_epi8(lookUp, chunk))))};
}
[[gnu::target("avx2")]] size_t IndexWordsByTableAvx2(uint64_t* words, const char* bytes,
                                                     size_t count, char first, char second) {
  alignas(16) char table[16];
  for (size_t low = 0; low < 16; ++low) table[low] = static_cast<char>(low ^ 1);
  table[first & 15] = first;
  table[second & 15] = second;
  const __m256i lookUp =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word)
    words[word] = MarksByTableAvx2(bytes + at, lookUp) | MarksByTableAvx2(bytes + at + 32, lookUp)
                                                             << 32;
  return word;
}

// The same, 32 bytes at a time: by the table where it serves, otherwise
// with a compare for each of the two bytes.
[[gnu::target("avx2")]] size_t IndexWordsAvx2(uint64_t* words, const char* bytes, size_t count,
                                              char first, char second) {
  if (first >= 0 && second >= 0 && (first & 15) != (second & 15))
    return IndexWordsByTableAvx2(words, bytes, count, first, second);
  const __m256i wantFirst = _mm256_set1_epi8(first);
  const __m256i wantSecond = _mm256_set1_epi8(second);
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
    const __m256i lowHit =
        _mm256_or_si256(_mm256_cmpeq_epi8(low, wantFirst), _mm256_cmpeq_epi8(low, wantSecond));
    const __m256i highHit =
        _mm256_or_si256(_mm256_cmpeq_epi8(high, wantFirst), _mm256_cmpeq_epi8(high, wantSecond));
    words[word] = uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lowHit))} |
                  uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(highHit))} << 32;
  }
  return word;
}

// The candidates of three texts, 16 places at a time: for each probe, the
// compares of the bytes at the places and at lastAt further on, combined.
size_t IndexCandidatesSse2(uint64_t* wordsAB, uint64_t* wordsC, const char* bytes, size_t count,
                           const CandidateProbes& given) {
  // A copy, which the stores to the words cannot change: its bytes and
  // offsets stay in registers.
  const CandidateProbes probes = given;
  auto hitsOf = [](const char* here, const TextProbe& probe) {
    auto load = [](const char* at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    return _mm_and_si128(_mm_cmpeq_epi8(load(here), _mm_set1_epi8(probe.first)),
                         _mm_cmpeq_epi8(load(here + probe.lastAt), _mm_set1_epi8(probe.last)));
  };
  auto mask = [](__m128i hits) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits))}; };
  const size_t reach = CandidateReach(probes);
  size_t word = 0;
  for (size_t at = 0; at + 64 + reach <= count; at += 64, ++word) {
    uint64_t bitsAB = 0;
    uint64_t bitsC = 0;
    for (size_t part = 0; part < 4; ++part) {
      const char* here = bytes + at + part * 16;
      bitsAB |= mask(_mm_or_si128(hitsOf(here, probes.a), hitsOf(here, probes.b))) << (part * 16);
      bitsC |= mask(hitsOf(here, probes.c)) << (part * 16);
    }
    wordsAB[word] = bitsAB;
    wordsC[word] = bitsC;
  }
  return word;
}

// The 32 bytes at `at`, and which of them are `byte`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadAvx2(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i IsAvx2(__m256i bytes, char byte) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte));
}

// The bits of the 64 places at `here` where probe a or b stands, in `ab`,
// and where probe c stands, in `c`. With `cFirstIsA` (fragment A's first
// byte is marker A's, as it often is) the compare of the first byte serves
// both.
template <bool cFirstIsA>
[[gnu::target("avx2"), gnu::always_inline]] inline void PlacesAvx2(const char* here,
                                                                   const CandidateProbes& probes,
                                                                   uint64_t& ab, uint64_t& c) {
  uint64_t bitsAB = 0;
  uint64_t bitsC = 0;
  for (size_t half = 0; half < 2; ++half) {
    const char* at = here + half * 32;
    const __m256i x = LoadAvx2(at);
    const __m256i firstA = IsAvx2(x, probes.a.first);
    const __m256i hitsAB = _mm256_or_si256(
        _mm256_and_si256(firstA, IsAvx2(LoadAvx2(at + probes.a.lastAt), probes.a.last)),
        _mm256_and_si256(IsAvx2(x, probes.b.first),
                         IsAvx2(LoadAvx2(at + probes.b.lastAt), probes.b.last)));
    const __m256i firstC = cFirstIsA ? firstA : IsAvx2(x, probes.c.first);
    const __m256i hitsC =
        _mm256_and_si256(firstC, IsAvx2(LoadAvx2(at + probes.c.lastAt), probes.c.last));
    bitsAB |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hitsAB))} << (half * 32);
    bitsC |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hitsC))} << (half * 32);
  }
  ab = bitsAB;
  c = bitsC;
}

// The first bytes of the probes, each once: a text whose first byte is
// that of another (marker A's and fragment A's often are) adds no compare
// to the test of a group.
struct FirstBytes {
  char bytes[3];
  size_t count;
};

inline FirstBytes FirstBytesOf(const CandidateProbes& probes) {
  FirstBytes firsts{{probes.a.first}, 1};
  for (const char first : {probes.b.first, probes.c.first}) {
    bool seen = false;
    for (size_t i = 0; i < firsts.count; ++i) seen = seen || firsts.bytes[i] == first;
    if (!seen) firsts.bytes[firsts.count++] = first;
  }
  return firsts;
}

// True when the 64 bytes at `here` hold one of the first bytes, of which
// there are `known` when that is not 0 (the loop then unrolled).
template <size_t known = 0>
[[gnu::target("avx2"), gnu::always_inline]] inline bool HoldsFirstAvx2(const char* here,
                                                                       const FirstBytes& firsts) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + 32));
  __m256i found = _mm256_setzero_si256();
  for (size_t i = 0; i < (known != 0 ? known : firsts.count); ++i) {
    const __m256i want = _mm256_set1_epi8(firsts.bytes[i]);
    found = _mm256_or_si256(
        found, _mm256_or_si256(_mm256_cmpeq_epi8(x, want), _mm256_cmpeq_epi8(y, want)));
  }
  return !_mm256_testz_si256(found, found);
}

// The candidates of three texts, 32 places at a time. With `passEmpty` a
// group of 64 places that holds none of the first bytes is passed with that
// one test: a gain where first bytes are rare, a mispredicted jump where
// they are common; the test compares `firstCount` first bytes. For
// `cFirstIsA` see PlacesAvx2.
// The probes are taken by value, so that the compiler knows the stores to
// the words leave them be and keeps their offsets in registers.
template <bool passEmpty, size_t firstCount = 0, bool cFirstIsA = false>
[[gnu::target("avx2")]] size_t IndexCandidatesAvx2Of(uint64_t* wordsAB, uint64_t* wordsC,
                                                     const char* bytes, size_t count,
                                                     const CandidateProbes probes) {
  const size_t reach = CandidateReach(probes);
  const FirstBytes firsts = FirstBytesOf(probes);
  size_t word = 0;
  for (size_t at = 0; at + 64 + reach <= count; at += 64, ++word) {
    if (passEmpty && !HoldsFirstAvx2<firstCount>(bytes + at, firsts)) {
      wordsAB[word] = 0;
      wordsC[word] = 0;
      continue;
    }
    PlacesAvx2<cFirstIsA>(bytes + at, probes, wordsAB[word], wordsC[word]);
  }
  return word;
}

// The way for this fill: the groups of its first KiB that hold a first byte
// tell whether passing the others is worth a test on each.
[[gnu::target("avx2")]] size_t IndexCandidatesAvx2(uint64_t* wordsAB, uint64_t* wordsC,
                                                   const char* bytes, size_t count,
                                                   const CandidateProbes& probes) {
  const FirstBytes firsts = FirstBytesOf(probes);
  size_t sampled = 0;
  size_t holding = 0;
  for (size_t at = 0; sampled < 16 && at + 64 <= count; at += 64, ++sampled)
    holding += HoldsFirstAvx2(bytes + at, firsts) ? 1 : 0;
  if (holding * 4 >= sampled)
    return probes.c.first == probes.a.first
               ? IndexCandidatesAvx2Of<false, 0, true>(wordsAB, wordsC, bytes, count, probes)
               : IndexCandidatesAvx2Of<false>(wordsAB, wordsC, bytes, count, probes);
  switch (firsts.count) {
    case 1:
      return IndexCandidatesAvx2Of<true, 1>(wordsAB, wordsC, bytes, count, probes);
    case 2:
      return IndexCandidatesAvx2Of<true, 2>(wordsAB, wordsC, bytes, count, probes);
    default:
      return IndexCandidatesAvx2Of<true, 3>(wordsAB, wordsC, bytes, count, probes);
  }
}

const IndexBuilder Builders[] = {
    PortableIndexBuilder,
    {"SSE2", IndexWordsSse2, IndexCandidatesSse2},
    {"AVX2", IndexWordsAvx2, IndexCandidatesAvx2},
};

}  // namespace

std::span<const IndexBuilder> IndexBuilders() {
  static const size_t usable = __builtin_cpu_supports("avx2") ? 3 : 2;
  return {Builders, usable};
}
