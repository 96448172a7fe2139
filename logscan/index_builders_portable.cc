// The portable index builder: the loops over eight bytes in a 64-bit word,
// which every processor runs, the reference the other builders are tested
// against.
#include <bit>
#include <cstring>

#include "logscan/index_builders.h"
#include "logscan/index_loops.h"

namespace {

// The portable lanes: eight bytes in a 64-bit word, the first in the low
// byte; a compare marks a lane with 0x80 in its byte.
struct PortableLanes {
  static constexpr size_t width = 8;
  using Vector = uint64_t;
  using Mask = uint64_t;
  static Vector Load(const char* at) {
    uint64_t eight;
    std::memcpy(&eight, at, 8);
    if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
    return eight;
  }
  static Vector Spread(char byte) {
    return uint64_t{0x0101010101010101} * static_cast<uint8_t>(byte);
  }
  // The sum cannot carry from one byte into the next, so a match never
  // marks its neighbour.
  static Mask Equal(Vector x, Vector want) {
    constexpr uint64_t low = 0x7F7F7F7F7F7F7F7F;
    const uint64_t differ = x ^ want;
    return ~(((differ & low) + low) | differ | low);
  }
  static Mask And(Mask a, Mask b) { return a & b; }
  static Mask Or(Mask a, Mask b) { return a | b; }
  // Each part's top bits gathered by one multiply (bit 8k + 7 goes to bit
  // 56 + k; the other products fall below bit 56 or above bit 63).
  static uint64_t GroupBits(const Mask* parts) {
    uint64_t bits = 0;
    for (size_t part = 0; part < 8; ++part)
      bits |= ((parts[part] >> 7) * 0x0102040810204080 >> 56) << (part * 8);
    return bits;
  }
};

}  // namespace

const IndexBuilder PortableIndexBuilder{"portable", IndexWordsOf<PortableLanes>,
                                        IndexFillOf<PortableLanes>};
