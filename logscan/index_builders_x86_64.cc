// The index builders for x86-64: the portable one, SSE2's (16 bytes at a
// time), which every x86-64 processor has, and AVX2's and AVX-512's
// (index_builders_avx2.cc, index_builders_avx512.cc) where the processor
// has them and BMI2. Built only for x86-64 (the build chooses this file).
#include <immintrin.h>

#include "logscan/index_builders.h"
#include "logscan/index_loops.h"

namespace {

// 16 bytes; a compare gives 0xFF in a matching byte, and the byte mask
// packs the 16 results into 16 bits.
struct Sse2Lanes {
  static constexpr size_t width = 16;
  using Vector = __m128i;
  using Mask = __m128i;
  static Vector Load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static Vector Spread(char byte) { return _mm_set1_epi8(byte); }
  static Mask Equal(Vector x, Vector want) { return _mm_cmpeq_epi8(x, want); }
  static Mask And(Mask a, Mask b) { return _mm_and_si128(a, b); }
  static Mask Or(Mask a, Mask b) { return _mm_or_si128(a, b); }
  static uint64_t GroupBits(const Mask* parts) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 4; ++part)
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(parts[part]))} << (part * 16);
    return bits;
  }
};

const IndexBuilder Builders[] = {
    PortableIndexBuilder,
    {"sse2", IndexWordsOf<Sse2Lanes>, IndexFillOf<Sse2Lanes>},
    Avx2IndexBuilder,
    Avx512IndexBuilder,
};

}  // namespace

std::span<const IndexBuilder> IndexBuilders() {
  static const size_t usable = !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")
                                   ? 2
                               : !__builtin_cpu_supports("avx512bw") ? 3
                                                                     : 4;
  return {Builders, usable};
}
