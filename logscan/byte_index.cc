#include "logscan/byte_index.h"

#include <emmintrin.h>

void IndexBytePair(ByteIndex& index, const char* bytes, size_t count, char first, char second) {
  // 64 bytes to a word, compared 16 at a time: the compare gives 0xFF for a
  // match, and the byte mask packs the 16 results into 16 bits.
  const __m128i wantFirst = _mm_set1_epi8(first);
  const __m128i wantSecond = _mm_set1_epi8(second);
  size_t word = 0;
  size_t at = 0;
  for (; at + 64 <= count; at += 64, ++word) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 4; ++part) {
      const __m128i chunk =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + part * 16));
      const __m128i hit =
          _mm_or_si128(_mm_cmpeq_epi8(chunk, wantFirst), _mm_cmpeq_epi8(chunk, wantSecond));
      bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << (part * 16);
    }
    index.words[word] = bits;
  }
  // The last bytes that fill no whole word, one at a time.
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
