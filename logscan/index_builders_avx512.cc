// The index builder of AVX-512: 64 bytes at a time, each compare giving its
// 64 results as the bits of a mask. Built only for x86-64, compiled for
// AVX-512 (with its byte and word compares) and BMI2 from the target region
// on, and taken only where the processor has them
// (index_builders_x86_64.cc).
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logscan/index_builders.h"

// The target region: Clang's and GCC's ways of saying it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,bmi,bmi2"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,bmi,bmi2")
#endif

#include "logscan/index_loops.h"

namespace {

struct Avx512Lanes {
  static constexpr size_t width = 64;
  using Vector = __m512i;
  using Mask = __mmask64;
  static Vector Load(const char* at) { return _mm512_loadu_si512(at); }
  static Vector Spread(char byte) { return _mm512_set1_epi8(byte); }
  static Mask Equal(Vector x, Vector want) { return _mm512_cmpeq_epi8_mask(x, want); }
  static Mask And(Mask a, Mask b) { return _kand_mask64(a, b); }
  static Mask Or(Mask a, Mask b) { return _kor_mask64(a, b); }
  static uint64_t GroupBits(const Mask* parts) { return _cvtmask64_u64(parts[0]); }
};

}  // namespace

const IndexBuilder Avx512IndexBuilder{"avx512", IndexWordsOf<Avx512Lanes>,
                                      IndexFillOf<Avx512Lanes>};

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
