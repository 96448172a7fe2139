// The line buffer's index builders for x86-64: 16 bytes at a time with SSE2,
// which every x86-64 processor has, 32 with AVX2 and 64 with AVX-512 where
// the processor has them. Built only for x86-64 (the build chooses this file).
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

// The indexes of a fill, 16 bytes at a time: the line-end compares as
// above, and for each probe the compares of the bytes at the places and at
// lastAt further on, combined.
size_t IndexFillSse2(uint64_t* lineEndWords, ChanceIndex& chances, const char* bytes, size_t groups,
                     char first, char second, const ChanceProbes& given) {
  // A copy, which the stores to the words cannot change: its bytes and
  // offsets stay in registers.
  const ChanceProbes probes = given;
  auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  auto is = [](__m128i x, char byte) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(byte)); };
  auto hitsOf = [&](const char* here, __m128i x, const TextProbe& probe) {
    return _mm_and_si128(is(x, probe.first), is(load(here + probe.lastAt), probe.last));
  };
  auto mask = [](__m128i hits) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits))}; };
  uint64_t lineEndsBefore = LineEndBeforeFill;
  size_t held = 0;
  for (size_t group = 0; group < groups; ++group) {
    uint64_t lineEnds = 0;
    uint64_t markers = 0;
    uint64_t fragment = 0;
    uint64_t secondBits = 0;
    for (size_t part = 0; part < 4; ++part) {
      const char* here = bytes + group * 64 + part * 16;
      const __m128i x = load(here);
      const __m128i isSecond = is(x, second);
      lineEnds |= mask(_mm_or_si128(is(x, first), isSecond)) << (part * 16);
      if (probes.secondIsChance) secondBits |= mask(isSecond) << (part * 16);
      markers |=
          mask(_mm_or_si128(hitsOf(here, x, probes.markerA), hitsOf(here, x, probes.markerB)))
          << (part * 16);
      fragment |= mask(hitsOf(here, x, probes.fragment)) << (part * 16);
    }
    KeepGroup(lineEndWords, chances, held, group, lineEnds, markers, fragment, secondBits,
              lineEndsBefore);
  }
  return held;
}

// The 32 bytes at `at`, and which of them are `byte`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadAvx2(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i IsAvx2(__m256i bytes, char byte) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte));
}
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t MaskAvx2(__m256i hits) {
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hits))};
}

// Where probe `probe` stands among the 32 places at `here`, whose bytes
// are `x`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i HitsAvx2(const char* here, __m256i x,
                                                                    const TextProbe& probe) {
  return _mm256_and_si256(IsAvx2(x, probe.first),
                          IsAvx2(LoadAvx2(here + probe.lastAt), probe.last));
}

// The same, 32 bytes at a time.
[[gnu::target("avx2")]] size_t IndexFillAvx2(uint64_t* lineEndWords, ChanceIndex& chances,
                                             const char* bytes, size_t groups, char first,
                                             char second, const ChanceProbes& given) {
  const ChanceProbes probes = given;
  uint64_t lineEndsBefore = LineEndBeforeFill;
  size_t held = 0;
  for (size_t group = 0; group < groups; ++group) {
    uint64_t lineEnds = 0;
    uint64_t markers = 0;
    uint64_t fragment = 0;
    uint64_t secondBits = 0;
    for (size_t half = 0; half < 2; ++half) {
      const char* here = bytes + group * 64 + half * 32;
      const __m256i x = LoadAvx2(here);
      const __m256i isSecond = IsAvx2(x, second);
      lineEnds |= MaskAvx2(_mm256_or_si256(IsAvx2(x, first), isSecond)) << (half * 32);
      if (probes.secondIsChance) secondBits |= MaskAvx2(isSecond) << (half * 32);
      markers |= MaskAvx2(_mm256_or_si256(HitsAvx2(here, x, probes.markerA),
                                          HitsAvx2(here, x, probes.markerB)))
                 << (half * 32);
      fragment |= MaskAvx2(HitsAvx2(here, x, probes.fragment)) << (half * 32);
    }
    KeepGroup(lineEndWords, chances, held, group, lineEnds, markers, fragment, secondBits,
              lineEndsBefore);
  }
  return held;
}

// The line-end index 64 bytes at a time with AVX-512: each compare gives
// its 64 results as the bits of a mask.
[[gnu::target("avx512bw")]] size_t IndexWordsAvx512(uint64_t* words, const char* bytes,
                                                    size_t count, char first, char second) {
  const __m512i wantFirst = _mm512_set1_epi8(first);
  const __m512i wantSecond = _mm512_set1_epi8(second);
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word) {
    const __m512i chunk = _mm512_loadu_si512(bytes + at);
    words[word] =
        _mm512_cmpeq_epi8_mask(chunk, wantFirst) | _mm512_cmpeq_epi8_mask(chunk, wantSecond);
  }
  return word;
}

// Where probe `probe` stands among the 64 places at `here`, given where its
// first byte does (`first`): its second compare is made only there (a
// masked compare).
[[gnu::target("avx512bw"), gnu::always_inline]] inline __mmask64 HitsAvx512(
    const char* here, __mmask64 first, const TextProbe& probe) {
  return _mm512_mask_cmpeq_epi8_mask(first, _mm512_loadu_si512(here + probe.lastAt),
                                     _mm512_set1_epi8(probe.last));
}

// How fragment A's probe stands to marker A's: a probe of its own, one with
// the same first byte (as texts that begin alike have), or the same probe
// (as the line filter gives them where it can).
enum class FragmentProbe : uint8_t { Own, SameFirst, Same };

// The indexes of a fill 64 bytes at a time with AVX-512. Where fragment A's
// probe shares marker A's compares, they are made once.
template <FragmentProbe fragmentProbe>
[[gnu::target("avx512bw")]] size_t IndexFillAvx512Of(uint64_t* lineEndWords, ChanceIndex& chances,
                                                     const char* bytes, size_t groups, char first,
                                                     char second, const ChanceProbes probes) {
  const __m512i wantFirst = _mm512_set1_epi8(first);
  const __m512i wantSecond = _mm512_set1_epi8(second);
  const __m512i markerAFirst = _mm512_set1_epi8(probes.markerA.first);
  const __m512i markerBFirst = _mm512_set1_epi8(probes.markerB.first);
  const __m512i fragmentFirst = _mm512_set1_epi8(probes.fragment.first);
  uint64_t lineEndsBefore = LineEndBeforeFill;
  size_t held = 0;
  for (size_t group = 0; group < groups; ++group) {
    const char* here = bytes + group * 64;
    const __m512i x = _mm512_loadu_si512(here);
    const __mmask64 firstA = _mm512_cmpeq_epi8_mask(x, markerAFirst);
    const __mmask64 hitsA = HitsAvx512(here, firstA, probes.markerA);
    __mmask64 fragment = hitsA;
    if constexpr (fragmentProbe != FragmentProbe::Same)
      fragment = HitsAvx512(here,
                            fragmentProbe == FragmentProbe::SameFirst
                                ? firstA
                                : _mm512_cmpeq_epi8_mask(x, fragmentFirst),
                            probes.fragment);
    // The bits are combined in the mask registers, and only the results
    // moved to general ones.
    const __mmask64 isSecond = _mm512_cmpeq_epi8_mask(x, wantSecond);
    const __mmask64 lineEnds = _kor_mask64(_mm512_cmpeq_epi8_mask(x, wantFirst), isSecond);
    const __mmask64 markers = _kor_mask64(
        hitsA, HitsAvx512(here, _mm512_cmpeq_epi8_mask(x, markerBFirst), probes.markerB));
    KeepGroup(lineEndWords, chances, held, group, _cvtmask64_u64(lineEnds), _cvtmask64_u64(markers),
              _cvtmask64_u64(fragment), probes.secondIsChance ? _cvtmask64_u64(isSecond) : 0,
              lineEndsBefore);
  }
  return held;
}

[[gnu::target("avx512bw")]] size_t IndexFillAvx512(uint64_t* lineEndWords, ChanceIndex& chances,
                                                   const char* bytes, size_t groups, char first,
                                                   char second, const ChanceProbes& probes) {
  const TextProbe& a = probes.markerA;
  const TextProbe& f = probes.fragment;
  if (f.first == a.first && f.last == a.last && f.lastAt == a.lastAt)
    return IndexFillAvx512Of<FragmentProbe::Same>(lineEndWords, chances, bytes, groups, first,
                                                  second, probes);
  if (f.first == a.first)
    return IndexFillAvx512Of<FragmentProbe::SameFirst>(lineEndWords, chances, bytes, groups, first,
                                                       second, probes);
  return IndexFillAvx512Of<FragmentProbe::Own>(lineEndWords, chances, bytes, groups, first, second,
                                               probes);
}

const IndexBuilder Builders[] = {
    PortableIndexBuilder,
    {"sse2", IndexWordsSse2, IndexFillSse2},
    {"avx2", IndexWordsAvx2, IndexFillAvx2},
    {"avx512", IndexWordsAvx512, IndexFillAvx512},
};

}  // namespace

std::span<const IndexBuilder> IndexBuilders() {
  static const size_t usable = !__builtin_cpu_supports("avx2")       ? 2
                               : !__builtin_cpu_supports("avx512bw") ? 3
                                                                     : 4;
  return {Builders, usable};
}
