// The index builder of AVX2: 32 bytes at a time. Built only for x86-64,
// compiled for AVX2 and BMI2 (whose shifts by a register's count take one
// instruction) from the target region on, and taken only where the
// processor has both (index_builders_x86_64.cc).
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logscan/index_builders.h"

// The target region: Clang's and GCC's ways of saying it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

#include "logscan/index_loops.h"

namespace {

// 32 bytes; a compare gives 0xFF in a matching byte, and the byte mask
// packs the 32 results into 32 bits.
struct Avx2Lanes {
  static constexpr size_t width = 32;
  using Vector = __m256i;
  using Mask = __m256i;
  static Vector Load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static Vector Spread(char byte) { return _mm256_set1_epi8(byte); }
  static Mask Equal(Vector x, Vector want) { return _mm256_cmpeq_epi8(x, want); }
  static Mask And(Mask a, Mask b) { return _mm256_and_si256(a, b); }
  static Mask Or(Mask a, Mask b) { return _mm256_or_si256(a, b); }
  static uint64_t GroupBits(const Mask* parts) {
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(parts[0]))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(parts[1]))} << 32;
  }
};

}  // namespace

const IndexBuilder Avx2IndexBuilder{"avx2", IndexWordsOf<Avx2Lanes>, IndexFillOf<Avx2Lanes>};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
