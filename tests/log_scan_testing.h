// Test support for the log scan: its four texts from plain strings, and logs
// built to stress the seams between the regions of the split log pass, for
// unit tests and whole-program tests alike.
#pragma once

#include <cstddef>
#include <cstdio>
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

// A log of about `blocks` blocks made to defeat the line filter's search for
// the texts' candidates: the four texts whole, cut short by a byte, and cut
// in two by a CR, an LF or a CR LF; at byte 16 of lines and anywhere else;
// lines of exactly 15, 16 and 255 bytes that begin a marker at byte 16; runs
// of the texts' first bytes; long lines; every line end; 0x1A bytes when
// `endOfText`. Then the texts are put across most block ends (and so across
// the regions' ends), and right before a line end.
inline std::string SearchDefeatingLog(unsigned seed, size_t blocks, const LogScanTexts& texts,
                                      bool endOfText) {
  std::mt19937 random(seed);
  const std::string_view all[] = {
      ShortStringView(texts.openMarkerA), ShortStringView(texts.openMarkerB),
      ShortStringView(texts.closeFragmentA), ShortStringView(texts.closeFragmentB)};
  const char* const lineEnds[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n"};
  const std::string stamp = "10/01 08:00:00 ";
  auto someText = [&] { return std::string(all[random() % 4]); };
  auto broken = [&](std::string text) {
    if (text.size() < 2) return text;
    const size_t cut = 1 + random() % (text.size() - 1);
    const char* const breaks[] = {"\r", "\n", "\r\n"};
    return text.insert(cut, breaks[random() % 3]);
  };
  auto exactLine = [&](size_t length) {
    std::string line = stamp + someText() + someText() + std::string(300, 'x');
    line.resize(length);
    return line;
  };
  std::string log;
  while (log.size() < blocks * LogBufferSize) {
    switch (random() % 12) {
      case 0:
        log += stamp + someText();
        break;
      case 1:
        log += stamp + someText() + " " + someText() + " " + someText();
        break;
      case 2: {
        std::string text = someText();
        if (!text.empty()) text.pop_back();
        log += stamp + text;
        break;
      }
      case 3:
        log += stamp + broken(someText()) + someText();
        break;
      case 4: {
        const size_t lengths[] = {14, 15, 16, 17, 254, 255, 256};
        log += exactLine(lengths[random() % 7]);
        break;
      }
      case 5:
        for (const std::string_view text : all)
          log += std::string(1 + random() % 3, text.empty() ? 'q' : text[0]);
        break;
      case 6:
        log += std::string(200 + random() % 200, 'y') + someText();
        break;
      case 7:
        log += someText() + someText();
        break;
      default:
        log += stamp + "quiet line " + std::to_string(random() % 1000);
        break;
    }
    log += lineEnds[random() % 5];
    if (endOfText && random() % 4000 == 0) log += '\x1A';
  }
  // Across block ends: a text that begins from its length before the end to
  // just before it, sometimes cut by a line end; and a text that ends right
  // before a line end.
  for (size_t k = 1; (k + 1) * LogBufferSize <= log.size(); ++k) {
    if (random() % 4 == 0) continue;
    std::string text = random() % 3 == 0 ? broken(someText()) : someText();
    text = stamp.substr(0, random() % 16) + text + lineEnds[random() % 5];
    const size_t before = 1 + random() % (text.size() + 1);
    log.replace(k * LogBufferSize - (before < k * LogBufferSize ? before : 0), text.size(), text);
  }
  return log;
}

// A log of about `blocks` blocks as a mailer writes it, for the texts of
// RealisticTexts: CR LF lines of 21 to 89 bytes, a few in a hundred opening
// or closing lines, and other lines of files sent and received, mail
// packets, calls and logins with people's names, most of which hold the
// markers' and fragment A's first letters somewhere, and some fragment A
// without fragment B.
inline std::string RealisticLog(unsigned seed, size_t blocks) {
  std::mt19937 random(seed);
  const char* const names[] = {"Lisa Sommer", "Sam Lowe", "Bo", "Stella", "Lukas", "Silke"};
  const char* const files[] = {"SLMAIL.ZIP", "NODELIST.S23", "LOGS.LZH", "SETUP.EXE"};
  std::string log;
  while (log.size() < blocks * LogBufferSize) {
    char stamp[32];
    const unsigned fields[5] = {
        static_cast<unsigned>(1 + random() % 28), static_cast<unsigned>(11 + random() % 2),
        static_cast<unsigned>(random() % 24), static_cast<unsigned>(random() % 60),
        static_cast<unsigned>(random() % 60)};
    std::snprintf(stamp, sizeof stamp, "%02u-%02u %02u:%02u:%02u ", fields[0], fields[1], fields[2],
                  fields[3], fields[4]);
    const std::string name = names[random() % 6];
    const std::string file = files[random() % 4];
    const unsigned pick = random() % 100;
    std::string text;
    if (pick < 2) {
      text = "Session opened by " + name + " on line " + std::to_string(random() % 9);
    } else if (pick < 4) {
      text = "Line " + std::to_string(random() % 9) + " connected at 14400 baud";
    } else if (pick < 7) {
      text = "Session closed, online time 00:" + std::to_string(10 + random() % 50) + ":07";
    } else if (pick < 9) {
      text = "Session closed abnormally by " + name;
    } else {
      const std::string others[] = {
          "Sending " + file + " (" + std::to_string(random()) + " bytes) to " + name,
          "Received " + file + " from 2:5020/" + std::to_string(random() % 999),
          "Sysop paged by " + name,
          "Searching for mail packets for " + name,
          "Login attempt by " + name + " accepted",
          "Calling 2:2433/12 (Lisa's Line)"};
      text = others[random() % 6];
    }
    std::string line = stamp + text;
    if (line.size() > 87) line.resize(87);
    log += line + "\r\n";
  }
  return log;
}

// The texts of the language file that RealisticLog is written for.
inline const LogScanTexts RealisticTexts =
    ScanTexts("Session opened by ", "Line ", "Session closed", "online time");

// A log of about `blocks` blocks made to defeat the keying of the closing
// chances on one of the two fragments: stretches of one or two blocks in
// which fragment A stands in about half the lines and B in few, or the
// reverse, or both or neither are common, so that fills are keyed on either
// and the key changes from fill to fill; closing lines (A, then B), lines
// with both in the wrong order, with one alone, with one cut by a line end,
// with both past byte 255; markers at byte 16 and next to it; every line
// end, and 0x1A bytes when `endOfText`. Then closing lines and fragments are
// put across most block ends (and so across the regions' ends).
inline std::string KeyDefeatingLog(unsigned seed, size_t blocks, const LogScanTexts& texts,
                                   bool endOfText) {
  std::mt19937 random(seed);
  const std::string a(ShortStringView(texts.closeFragmentA));
  const std::string b(ShortStringView(texts.closeFragmentB));
  const std::string markers[] = {std::string(ShortStringView(texts.openMarkerA)),
                                 std::string(ShortStringView(texts.openMarkerB))};
  const char* const lineEnds[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\n\r"};
  const std::string stamp = "10/01 08:00:00 ";
  // Filler of the fragments' and markers' bytes and a few others, so that
  // probes stand where their texts do not.
  std::string letters = "xyz  " + a + b + markers[0].substr(0, 2) + markers[1].substr(0, 2);
  auto filler = [&](size_t length) {
    std::string text;
    while (text.size() < length) text += letters[random() % letters.size()];
    return text;
  };
  auto broken = [&](const std::string& text) {
    if (text.size() < 2) return text + "\r\n";
    const size_t cut = 1 + random() % (text.size() - 1);
    return text.substr(0, cut) + (random() % 2 ? '\r' : '\n') + text.substr(cut);
  };
  std::string log;
  while (log.size() < blocks * LogBufferSize) {
    // 0: A common, B rare; 1: the reverse; 2: both common; 3: neither.
    const unsigned regime = random() % 4;
    const bool aCommon = regime == 0 || regime == 2;
    const bool bCommon = regime == 1 || regime == 2;
    const size_t stretchEnd = log.size() + LogBufferSize + random() % LogBufferSize;
    while (log.size() < stretchEnd) {
      std::string line = stamp;
      const unsigned pick = random() % 100;
      if (pick < 3) {
        line += markers[random() % 2] + filler(random() % 40);
      } else if (pick < 4) {
        line += filler(1) + markers[random() % 2] + filler(random() % 20);
      } else if (pick < 7) {
        line += filler(random() % 30) + a + filler(random() % 30) + b + filler(random() % 10);
      } else if (pick < 9) {
        line += filler(random() % 30) + b + filler(random() % 30) + a + filler(random() % 10);
      } else if (pick < 10) {
        line += filler(random() % 10) + broken(a) + filler(random() % 10) + b;
      } else if (pick < 11) {
        line += filler(random() % 10) + a + filler(random() % 10) + broken(b);
      } else if (pick < 12) {
        line += filler(240 + random() % 30) + a + filler(random() % 10) + b;
      } else {
        std::string text = filler(4 + random() % 120);
        if (random() % 100 < (aCommon ? 50 : 2)) text.insert(random() % text.size(), a);
        if (random() % 100 < (bCommon ? 50 : 2)) text.insert(random() % text.size(), b);
        line += text;
      }
      log += line + lineEnds[random() % std::size(lineEnds)];
      if (endOfText && random() % 40000 == 0) log += '\x1A';
    }
  }
  // Across block ends: a closing line, or a fragment alone, that begins
  // anywhere from its length before the end to just before it.
  for (size_t k = 1; (k + 1) * LogBufferSize <= log.size(); ++k) {
    if (random() % 4 == 0) continue;
    const unsigned pick = random() % 3;
    const std::string text = stamp.substr(0, random() % 16) +
                             (pick == 0   ? a + "x" + b
                              : pick == 1 ? a
                                          : b) +
                             lineEnds[random() % std::size(lineEnds)];
    const size_t before = 1 + random() % (text.size() + 1);
    log.replace(k * LogBufferSize - before, text.size(), text);
  }
  return log;
}

// The texts that KeyDefeatingLog is tried with: fragments of one to three
// bytes and longer ones, either the shorter; a fragment B that begins
// inside A or with A's first byte, and a marker that begins like a fragment.
inline const struct {
  const char* id;
  LogScanTexts texts;
} KeyTextSets[] = {
    {"shortA", ScanTexts("Caller logon: ", "*", "end", "minutes used")},
    {"shortB", ScanTexts("Caller logon: ", "*", "minutes used", "end")},
    {"oneByte", ScanTexts("C", "*", "e", "m")},
    {"twoAndThree", ScanTexts("Ca", "*", "en", "use")},
    {"bInsideA", ScanTexts("Caller", "*", "ab", "b")},
    {"markerLikeFragment", ScanTexts("end of", "*", "end", "ended")},
};
