// Fuzz target: brellin's block line reader over arbitrary log bytes, read in
// arbitrary host pieces, against the byte-by-byte model of its rule
// (tests/line_rules_testing.h): the offset and the text of every line must
// agree.
#include <cstddef>
#include <cstdint>

#include "fuzz/log_input.h"
#include "logscan/block_line_reader.h"
#include "tests/line_rules_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckLineReaderAgainstRule<BlockLineReader>(data, size, BlockRuleLines);
  return 0;
}
