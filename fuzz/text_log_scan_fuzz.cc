// Fuzz target: the log scan through brel-2's text line reader over arbitrary log
// bytes, read in arbitrary host pieces, with texts chosen by the input,
// against the reference pass that examines every line: the records must
// agree.
#include <cstddef>
#include <cstdint>

#include "fuzz/log_input.h"
#include "logscan/text_line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckScanAgainstReference<TextLineReader>(data, size);
  return 0;
}
