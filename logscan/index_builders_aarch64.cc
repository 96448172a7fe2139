// The index builders for aarch64: the portable one and NEON's, 16 bytes at
// a time, which every aarch64 processor has. Built only for aarch64 (the
// build chooses this file).
#include <arm_neon.h>

#include "logscan/index_builders.h"
#include "logscan/index_loops.h"

namespace {

// 16 bytes; a compare gives 0xFF in a matching byte. A group's four masks
// keep one bit per byte (bit k of byte k mod 8), and three pairwise
// additions fold the 64 bytes into the 64 bits of a word.
struct NeonLanes {
  static constexpr size_t width = 16;
  using Vector = uint8x16_t;
  using Mask = uint8x16_t;
  static Vector Load(const char* at) { return vld1q_u8(reinterpret_cast<const uint8_t*>(at)); }
  static Vector Spread(char byte) { return vdupq_n_u8(static_cast<uint8_t>(byte)); }
  static Mask Equal(Vector x, Vector want) { return vceqq_u8(x, want); }
  static Mask And(Mask a, Mask b) { return vandq_u8(a, b); }
  static Mask Or(Mask a, Mask b) { return vorrq_u8(a, b); }
  static uint64_t GroupBits(const Mask* parts) {
    static const uint8_t bitOfByte[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bitMask = vld1q_u8(bitOfByte);
    uint8x16_t folded =
        vpaddq_u8(vpaddq_u8(vandq_u8(parts[0], bitMask), vandq_u8(parts[1], bitMask)),
                  vpaddq_u8(vandq_u8(parts[2], bitMask), vandq_u8(parts[3], bitMask)));
    folded = vpaddq_u8(folded, folded);
    return vgetq_lane_u64(vreinterpretq_u64_u8(folded), 0);
  }
};

const IndexBuilder Builders[] = {
    PortableIndexBuilder,
    {"neon", IndexWordsOf<NeonLanes>, IndexFillOf<NeonLanes>},
};

}  // namespace

std::span<const IndexBuilder> IndexBuilders() {
  return Builders;
}
