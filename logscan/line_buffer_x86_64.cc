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

// A text's candidates, 16 places at a time: the compares of the bytes at the
// places, at secondAt and at lastAt further on, combined.
size_t IndexCandidatesSse2(uint64_t* words, const char* bytes, size_t count,
                           const TextProbe& probe) {
  const __m128i wantFirst = _mm_set1_epi8(probe.first);
  const __m128i wantSecond = _mm_set1_epi8(probe.second);
  const __m128i wantLast = _mm_set1_epi8(probe.last);
  auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  size_t word = 0;
  for (size_t at = 0; at + 64 + probe.lastAt <= count; at += 64, ++word) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 4; ++part) {
      const char* here = bytes + at + part * 16;
      const __m128i hit =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(here), wantFirst),
                                      _mm_cmpeq_epi8(load(here + probe.secondAt), wantSecond)),
                        _mm_cmpeq_epi8(load(here + probe.lastAt), wantLast));
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << (part * 16);
    }
    words[word] = bits;
  }
  return word;
}

// The same, 32 places at a time.
[[gnu::target("avx2")]] size_t IndexCandidatesAvx2(uint64_t* words, const char* bytes, size_t count,
                                                   const TextProbe& probe) {
  const __m256i wantFirst = _mm256_set1_epi8(probe.first);
  const __m256i wantSecond = _mm256_set1_epi8(probe.second);
  const __m256i wantLast = _mm256_set1_epi8(probe.last);
  size_t word = 0;
  for (size_t at = 0; at + 64 + probe.lastAt <= count; at += 64, ++word) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 2; ++part) {
      const char* here = bytes + at + part * 32;
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + probe.secondAt));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + probe.lastAt));
      const __m256i hit = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(a, wantFirst), _mm256_cmpeq_epi8(b, wantSecond)),
          _mm256_cmpeq_epi8(c, wantLast));
      bits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hit))} << (part * 32);
    }
    words[word] = bits;
  }
  return word;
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
