// Test support for the log scan: its four texts from plain strings, and logs
// built to stress the seams between the regions of the split log pass, for
// unit tests and whole-program tests alike.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "logscan/line_buffer.h"
#include "logscan/line_examination.h"

inline LogScanTexts ScanTexts(std::string_view markerA, std::string_view markerB,
                              std::string_view fragmentA, std::string_view fragmentB) {
  LogScanTexts texts;
  AssignShortString(texts.openMarkerA, markerA);
  AssignShortString(texts.openMarkerB, markerB);
  AssignShortString(texts.closeFragmentA, fragmentA);
  AssignShortString(texts.closeFragmentB, fragmentB);
  return texts;
}

// The texts most tests use, and those SeamLog's lines are made for.
inline const LogScanTexts UsualTexts =
    ScanTexts("Session opened", "Call started", "closed", "after");

// A log of about `blocks` blocks made to stress the seams, its opening and
// closing lines those of UsualTexts. It is written in
// stretches of about a block, each of one kind: the usual mix of opening,
// closing and other lines; lines that never open (so that regions without an
// opening line occur); closing lines only; or one line longer than a block.
// Lines end in CR LF, CR, LF, LF CR or CR CR LF, some are longer than 255
// bytes, and some hold NUL bytes. Then the bytes around most block ends are
// overwritten with line ends that straddle them and lines that start at
// them, and with `endOfText` a 0x1A may go anywhere.
inline std::string SeamLog(unsigned seed, size_t blocks, bool endOfText) {
  std::mt19937 random(seed);
  const char* const lineEnds[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n"};
  const char* const stamps[] = {"10/01 08:00:00 ", "11/01 09:30:00 ", "xx/01 10:00:05 "};
  auto line = [&](std::string& log, int kind) {
    log += stamps[random() % 3];
    const unsigned pick = random() % 10;
    if (kind == 0 && pick < 2) log += random() % 2 ? "Session opened by a" : "Call started";
    if ((kind == 0 && pick >= 8) || kind == 2) log += "link closed after idle";
    if (random() % 20 == 0) log += std::string(300, 'c');
    if (random() % 30 == 0) log += std::string(1, '\0') + "after";
    log += lineEnds[random() % 5];
  };
  std::string log;
  while (log.size() < blocks * LogBufferSize) {
    const size_t stretchEnd = log.size() + LogBufferSize / 2 + random() % LogBufferSize;
    const int kind = random() % 4;
    if (kind == 3) {
      log += "10/01 08:00:00 Session opened, closed after ";
      log += std::string(LogBufferSize + random() % (2 * LogBufferSize), 'g');
      log += lineEnds[random() % 5];
      continue;
    }
    while (log.size() < stretchEnd) line(log, kind);
  }
  // Around block end k * LogBufferSize, from k * LogBufferSize - `before` on: line ends that
  // straddle it, and opening or closing lines that start right at it or
  // just after.
  const std::string opensAndCloses = "10/01 08:00:00 Session opened, closed after";
  const std::string closes = "10/01 09:00:00 link closed after";
  const struct {
    size_t before;
    std::string bytes;
  } seams[] = {
      {2, "x\r\ny"},
      {2, "\r\n\r\n"},
      {2, "x\n\ry"},
      {2, "\r\r\nx"},
      {2, "xx\r\n"},
      {2, "\r\nxx"},
      {2, "x\rxy"},
      {2, "\n\rx\r"},
      {2, "\r\n" + opensAndCloses + "\r\n"},
      {1, "\r" + closes + "\r"},
      {1, "\n" + opensAndCloses + "\n"},
      {1, "\r\n" + closes + "\r\n"},
      {3, "\r\r\n" + opensAndCloses + "\r\n"},
      {0, closes + "\n\r"},
  };
  for (size_t k = 1; (k + 1) * LogBufferSize <= log.size(); ++k) {
    if (random() % 5 == 0) continue;
    const auto& seam = seams[random() % std::size(seams)];
    log.replace(k * LogBufferSize - seam.before, seam.bytes.size(), seam.bytes);
  }
  // A 0x1A in one log of three, in its second half, half the time at a
  // block end or next to one.
  if (endOfText && random() % 3 == 0) {
    const size_t at = log.size() / 2 + random() % (log.size() / 2);
    log[random() % 2 == 0 ? at : at / LogBufferSize * LogBufferSize - 1 + random() % 3] = '\x1A';
  }
  return log;
}
