// The line buffer's index builder for aarch64: 16 bytes at a time with NEON,
// which every aarch64 processor has. Built only for aarch64 (the build
// chooses this file).
#include <arm_neon.h>

#include "logscan/line_buffer.h"

namespace {

// Fills the words for the whole 64-byte groups of the `count` bytes. Each
// compare gives 0xFF for a match; each of the four results keeps one bit per
// byte (bit k of byte k mod 8), and three pairwise additions fold the 64
// bytes into the 64 bits of the word. Returns the number of words filled.
size_t IndexWordsNeon(uint64_t* words, const char* bytes, size_t count, char first, char second) {
  const uint8x16_t wantFirst = vdupq_n_u8(static_cast<uint8_t>(first));
  const uint8x16_t wantSecond = vdupq_n_u8(static_cast<uint8_t>(second));
  static const uint8_t bitOfByte[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bitMask = vld1q_u8(bitOfByte);
  size_t word = 0;
  for (size_t at = 0; at + 64 <= count; at += 64, ++word) {
    uint8x16_t hit[4];
    for (size_t part = 0; part < 4; ++part) {
      const uint8x16_t chunk = vld1q_u8(reinterpret_cast<const uint8_t*>(bytes + at + part * 16));
      hit[part] =
          vandq_u8(vorrq_u8(vceqq_u8(chunk, wantFirst), vceqq_u8(chunk, wantSecond)), bitMask);
    }
    uint8x16_t folded = vpaddq_u8(vpaddq_u8(hit[0], hit[1]), vpaddq_u8(hit[2], hit[3]));
    folded = vpaddq_u8(folded, folded);
    words[word] = vgetq_lane_u64(vreinterpretq_u64_u8(folded), 0);
  }
  return word;
}

// The indexes of a fill, folded the same way: the line-end compares as
// above, and for each probe the compares of the bytes at the places and at
// lastAt further on, combined.
size_t IndexFillNeon(uint64_t* lineEndWords, ChanceIndex& chances, const char* bytes, size_t groups,
                     char first, char second, const ChanceProbes& given) {
  // A copy, which the stores to the words cannot change: its bytes and
  // offsets stay in registers.
  const ChanceProbes probes = given;
  auto is = [](uint8x16_t x, char byte) {
    return vceqq_u8(x, vdupq_n_u8(static_cast<uint8_t>(byte)));
  };
  auto hitsOf = [&](const uint8_t* here, uint8x16_t x, const TextProbe& probe) {
    return vandq_u8(is(x, probe.first), is(vld1q_u8(here + probe.lastAt), probe.last));
  };
  static const uint8_t bitOfByte[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bitMask = vld1q_u8(bitOfByte);
  auto fold = [](const uint8x16_t(&hit)[4]) {
    uint8x16_t folded = vpaddq_u8(vpaddq_u8(hit[0], hit[1]), vpaddq_u8(hit[2], hit[3]));
    folded = vpaddq_u8(folded, folded);
    return vgetq_lane_u64(vreinterpretq_u64_u8(folded), 0);
  };
  uint64_t lineEndsBefore = LineEndBeforeFill;
  size_t held = 0;
  for (size_t group = 0; group < groups; ++group) {
    uint8x16_t lineEnds[4];
    uint8x16_t markers[4];
    uint8x16_t fragment[4];
    uint8x16_t isSecond[4];
    for (size_t part = 0; part < 4; ++part) {
      const uint8_t* here = reinterpret_cast<const uint8_t*>(bytes + group * 64 + part * 16);
      const uint8x16_t x = vld1q_u8(here);
      isSecond[part] = vandq_u8(is(x, second), bitMask);
      lineEnds[part] = vorrq_u8(vandq_u8(is(x, first), bitMask), isSecond[part]);
      markers[part] = vandq_u8(
          vorrq_u8(hitsOf(here, x, probes.markerA), hitsOf(here, x, probes.markerB)), bitMask);
      fragment[part] = vandq_u8(hitsOf(here, x, probes.fragment), bitMask);
    }
    KeepGroup(lineEndWords, chances, held, group, fold(lineEnds), fold(markers), fold(fragment),
              probes.secondIsChance ? fold(isSecond) : 0, lineEndsBefore);
  }
  return held;
}

const IndexBuilder Builders[] = {
    PortableIndexBuilder,
    {"neon", IndexWordsNeon, IndexFillNeon},
};

}  // namespace

std::span<const IndexBuilder> IndexBuilders() {
  return Builders;
}
