// The input of the line-reader fuzz targets.
#include "fuzz/log_input.h"

#include <algorithm>
#include <iterator>

#include "fuzz/fuzz_failure.h"
#include "logscan/line_source.h"

namespace {

constexpr size_t HeaderSize = 8;

// Host read sizes to choose from; SIZE_MAX gives all that is asked.
constexpr size_t TransferLimits[8] = {SIZE_MAX, 1, 2, 3, 5, 64, 4096, LogBufferSize - 1};

}  // namespace

void ShapeLogFromFuzzInput(MemoryFile& log, const uint8_t* data, size_t size) {
  // Input shorter than the header leaves the remaining bytes zero, which means no filler, no cuts,
  // unlimited reads and no interruptions.
  uint8_t header[HeaderSize] = {};
  std::copy(data, data + std::min(size, HeaderSize), header);
  const size_t bodySize = size > HeaderSize ? size - HeaderSize : 0;

  const size_t blocks = (header[0] & 3) == 3 ? 1 : header[0] & 3;
  const size_t distance = header[1] + (static_cast<size_t>(header[2] & 0x0F) << 8);
  // The log's own bytes start `distance` before the end of the last filler block; the comparison
  // keeps the unsigned subtraction from wrapping.
  const size_t filler = blocks * LogBufferSize > distance ? blocks * LogBufferSize - distance : 0;
  log.bytes.assign(filler, static_cast<char>(header[3]));
  if (bodySize > 0) log.bytes.append(reinterpret_cast<const char*>(data + HeaderSize), bodySize);

  const size_t pieceCuts = (header[0] >> 2) & 3;
  for (size_t i = 0; i < pieceCuts; ++i) {
    // Cuts fall within the body, never in the filler: with 255 body bytes, a header byte of 128
    // cuts 128 bytes in, and 255 cuts at the very end.
    log.pieceEnds.push_back(filler + header[5 + i] * (bodySize + 1) / 256);
  }
  // Header bytes come in any order, but pieces are served by index and need ascending ends.
  std::sort(log.pieceEnds.begin(), log.pieceEnds.end());
  log.transferLimit = TransferLimits[header[4] & 7];
  const unsigned every = (header[4] >> 3) & 7;
  // Gives 0 or 2 to 8; a 1 would interrupt every read, so retrying could never progress.
  log.interruptEvery = every == 0 ? 0 : every + 1;
}

LogScanTexts ScanTextsFromFuzzInput(uint8_t choice) {
  const LogScanTexts sets[] = {
      UsualTexts,
      RealisticTexts,
      ScanTexts("S", "L", "c", "d"),
      ScanTexts("Se", "Li", "cl", "af"),
      ScanTexts("", "Call started", "closed", "after"),
      ScanTexts("Session opened", "Session", "Session closed", ""),
      ScanTexts("\n", "\r", "\x1A", "a"),
      ScanTexts("a", "b", "ab", "b"),
  };
  return sets[choice % std::size(sets)];
}
