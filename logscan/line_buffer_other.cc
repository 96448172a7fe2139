// The line buffer's index builders for a processor without a variant file
// of its own: the portable one alone.
#include "logscan/line_buffer.h"

std::span<const IndexBuilder> IndexBuilders() {
  return {&PortableIndexBuilder, 1};
}
