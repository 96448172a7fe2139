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

// The same, 32 bytes at a time.
[[gnu::target("avx2")]] size_t IndexWordsAvx2(uint64_t* words, const char* bytes, size_t count,
                                              char first, char second) {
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
// compares of the bytes at the places, at secondAt and at lastAt further on,
// combined.
size_t IndexCandidatesSse2(uint64_t* wordsAB, uint64_t* wordsC, const char* bytes, size_t count,
                           const CandidateProbes& probes) {
  auto hitsOf = [](const char* here, const TextProbe& probe) {
    auto load = [](const char* at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    return _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(load(here), _mm_set1_epi8(probe.first)),
                      _mm_cmpeq_epi8(load(here + probe.secondAt), _mm_set1_epi8(probe.second))),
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

// The compares of one probe at 32 places.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i HitsAvx2(const char* here,
                                                                    const TextProbe& probe) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + probe.secondAt));
  const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + probe.lastAt));
  return _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(probe.first)),
                                           _mm256_cmpeq_epi8(y, _mm256_set1_epi8(probe.second))),
                          _mm256_cmpeq_epi8(z, _mm256_set1_epi8(probe.last)));
}

// The 64 bits of the 64 places at `here` where `probe` (or either of `a`
// and `b`) stands.
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t BitsAvx2(const char* here,
                                                                     const TextProbe& probe) {
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(HitsAvx2(here, probe)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(HitsAvx2(here + 32, probe)))} << 32;
}
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t BitsAvx2(const char* here,
                                                                     const TextProbe& a,
                                                                     const TextProbe& b) {
  const __m256i low = _mm256_or_si256(HitsAvx2(here, a), HitsAvx2(here, b));
  const __m256i high = _mm256_or_si256(HitsAvx2(here + 32, a), HitsAvx2(here + 32, b));
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// True when the 64 bytes at `here` hold the first byte of one of the probes.
[[gnu::target("avx2"), gnu::always_inline]] inline bool HoldsFirstAvx2(
    const char* here, const CandidateProbes& probes) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + 32));
  __m256i firsts = _mm256_setzero_si256();
  for (const TextProbe* probe : {&probes.a, &probes.b, &probes.c}) {
    const __m256i want = _mm256_set1_epi8(probe->first);
    firsts = _mm256_or_si256(
        firsts, _mm256_or_si256(_mm256_cmpeq_epi8(x, want), _mm256_cmpeq_epi8(y, want)));
  }
  return !_mm256_testz_si256(firsts, firsts);
}

// The candidates of three texts, 32 places at a time. With `passEmpty` a
// group of 64 places that holds none of the first bytes is passed with that
// one test: a gain where first bytes are rare, a mispredicted jump where
// they are common.
template <bool passEmpty>
[[gnu::target("avx2")]] size_t IndexCandidatesAvx2Of(uint64_t* wordsAB, uint64_t* wordsC,
                                                     const char* bytes, size_t count,
                                                     const CandidateProbes& probes) {
  const size_t reach = CandidateReach(probes);
  size_t word = 0;
  for (size_t at = 0; at + 64 + reach <= count; at += 64, ++word) {
    if (passEmpty && !HoldsFirstAvx2(bytes + at, probes)) {
      wordsAB[word] = 0;
      wordsC[word] = 0;
      continue;
    }
    wordsAB[word] = BitsAvx2(bytes + at, probes.a, probes.b);
    wordsC[word] = BitsAvx2(bytes + at, probes.c);
  }
  return word;
}

// The way for this fill: the groups of its first KiB that hold a first byte
// tell whether passing the others is worth a test on each.
[[gnu::target("avx2")]] size_t IndexCandidatesAvx2(uint64_t* wordsAB, uint64_t* wordsC,
                                                   const char* bytes, size_t count,
                                                   const CandidateProbes& probes) {
  size_t sampled = 0;
  size_t holding = 0;
  for (size_t at = 0; sampled < 16 && at + 64 <= count; at += 64, ++sampled)
    holding += HoldsFirstAvx2(bytes + at, probes) ? 1 : 0;
  return holding * 4 < sampled
             ? IndexCandidatesAvx2Of<true>(wordsAB, wordsC, bytes, count, probes)
             : IndexCandidatesAvx2Of<false>(wordsAB, wordsC, bytes, count, probes);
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
