// The index builders for a processor without a variant file of its own: the
// portable one alone.
#include "logscan/index_builders.h"
#include "logscan/index_loops.h"

std::span<const IndexBuilder> IndexBuilders() {
  return {&PortableIndexBuilder, 1};
}
