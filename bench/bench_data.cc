// Benchmark data: a seeded generator of the language file, the session log and
// the history file, fast enough to write a gigabyte in a few seconds.
#include "bench/bench_data.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr int64_t SecondsPerDay = 86400;

// The log's span: its first line lies this long before its last.
constexpr int64_t LogSpanSeconds = 300 * SecondsPerDay;

// Line lengths, line end included, and their mean.
constexpr uint64_t ShortestLine = 40;
constexpr uint64_t LongestLine = 160;
constexpr uint64_t MeanLine = (ShortestLine + LongestLine) / 2;
// The realistic log's mean line, as its texts give it.
constexpr uint64_t MeanRealLine = 59;

// Lines between two sessions and inside one: 0 to 18 each, so with the
// opening and the closing line a session takes 20 lines on average.
constexpr uint64_t MostLinesBetween = 18;

// Times advance in 1/1024 s steps, so that a gigabyte log still spans its
// 300 days although it has several lines per second.
constexpr int64_t TimeUnitsPerSecond = 1024;

// The programs see a line's first 255 bytes, and look for a marker at its
// byte 16 (index 15).
constexpr size_t MostSeenBytes = 255;
constexpr size_t OpenColumn = 15;

// An output is written out once it holds this much.
constexpr size_t OutputPiece = size_t{4} << 20;

constexpr size_t HistoryRecordBytes = 100;

// splitmix64: a small, fast generator whose output is the same everywhere.
struct Random {
  uint64_t state;
};

uint64_t NextRandom(Random& random) {
  uint64_t z = (random.state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// A number from `low` to `high`, both included.
uint64_t RandomBetween(Random& random, uint64_t low, uint64_t high) {
  return low + NextRandom(random) % (high - low + 1);
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  int64_t year;
  int64_t month;
  int64_t day;
};

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

void PutTwoDigits(char* at, int64_t value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// The texts of the log. Openings use marker A ("Session opened by ") or
// marker B ("Line "), both at byte 16; a closing line holds fragment A
// ("Session closed") before fragment B ("online time").
constexpr std::string_view Users[] = {"Ann", "Bo", "Cyd", "Dee", "Eli", "Fay", "Gus", "Hal"};
constexpr std::string_view SessionTexts[] = {
    "File sent",      "File received",   "Message posted",    "Idle",        "Download resumed",
    "Upload checked", "Chat with sysop", "Door game started", "Mail scanned"};
constexpr std::string_view QuietTexts[] = {"Waiting for call",  "Ring detected",
                                           "Modem reset",       "Event: nightly maintenance",
                                           "Nodelist compiled", "Outbound queue empty"};

// Lower-case words that pad lines to their length; they hold neither a
// marker nor a fragment.
constexpr std::string_view FillerWords[] = {
    "archive", "bytes",  "cps",     "zmodem", "ok",     "retry",  "queue", "node",
    "packet",  "area",   "echo",    "net",    "mailer", "batch",  "crc",   "block",
    "resumed", "waited", "session", "poll",   "dialed", "hangup", "freq",  "done"};

// A few kilobytes of filler words into `filler`; a line takes a slice of it.
void MakeFiller(Random& random, std::string& filler) {
  while (filler.size() < 4096) {
    filler += FillerWords[NextRandom(random) % std::size(FillerWords)];
    filler += NextRandom(random) % 4 == 0 ? ", " : " ";
    if (NextRandom(random) % 5 == 0) filler += std::to_string(NextRandom(random) % 100000) + " ";
  }
}

// Builds one line's text at a time into a fixed buffer, room for the
// longest line of every style.
struct LineBuilder {
  char text[512];
  size_t length;
};

void Append(LineBuilder& line, std::string_view piece) {
  std::memcpy(line.text + line.length, piece.data(), piece.size());
  line.length += piece.size();
}

// State of one log being written.
struct LogWriter {
  const LogShape* shape;
  LogTexts texts;
  Random random;
  std::string filler;
  DataOutput* crlf;
  DataOutput* lf;
  int64_t timeUnits;  // the current time, in TimeUnitsPerSecond units
  int64_t meanStep;   // mean step between two lines, in the same units
  int64_t stampDay;   // the day that `stamp` holds, or -1
  char stamp[14];     // "DD-MM HH:MM:SS" of the current time
  LogFacts facts;
};

int64_t CurrentSecond(const LogWriter& writer) {
  return writer.timeUnits / TimeUnitsPerSecond;
}

// Moves the clock on by a random step and writes the timestamp of the new time.
void AdvanceClock(LogWriter& writer) {
  writer.timeUnits += static_cast<int64_t>(
      RandomBetween(writer.random, 0, static_cast<uint64_t>(2 * writer.meanStep)));
  const int64_t second = CurrentSecond(writer);
  const int64_t day = second / SecondsPerDay;
  if (day != writer.stampDay) {
    const CivilDate date = CivilFromDays(day);
    PutTwoDigits(writer.stamp, date.day);
    writer.stamp[2] = '-';
    PutTwoDigits(writer.stamp + 3, date.month);
    writer.stamp[5] = ' ';
    writer.stamp[8] = ':';
    writer.stamp[11] = ':';
    writer.stampDay = day;
  }
  const int64_t ofDay = second % SecondsPerDay;
  PutTwoDigits(writer.stamp + 6, ofDay / 3600);
  PutTwoDigits(writer.stamp + 9, ofDay / 60 % 60);
  PutTwoDigits(writer.stamp + 12, ofDay % 60);
}

// Starts a line at a new time: the timestamp and the blank in column 15.
void StartLine(LogWriter& writer, LineBuilder& line) {
  AdvanceClock(writer);
  line.length = 0;
  Append(line, std::string_view(writer.stamp, sizeof writer.stamp));
  Append(line, " ");
}

// Pads the line's text with a blank and filler up to `textLength` bytes,
// when it is shorter by more than one.
void PadLine(LogWriter& writer, LineBuilder& line, uint64_t textLength) {
  if (line.length + 1 < textLength) {
    const size_t need = textLength - line.length - 1;
    const size_t from = RandomBetween(writer.random, 0, writer.filler.size() - need);
    Append(line, " ");
    Append(line, std::string_view(writer.filler).substr(from, need));
  }
}

// True when `marker` stands in `text` other than at byte 16.
bool HoldsMarkerAway(std::string_view text, std::string_view marker) {
  size_t at = text.find(marker);
  if (at == OpenColumn) at = text.find(marker, OpenColumn + 1);
  return at != text.npos;
}

// Counts what the programs see of the line's text, its first 255 bytes.
void NoteSeenTexts(LogWriter& writer, std::string_view text) {
  LogFacts& facts = writer.facts;
  if (text.size() > MostSeenBytes) {
    facts.longLines += 1;
    text = text.substr(0, MostSeenBytes);
  }
  facts.fragmentALines += text.find(writer.texts.fragmentA) != text.npos;
  facts.fragmentBLines += text.find(writer.texts.fragmentB) != text.npos;
  facts.markerAwayLines +=
      HoldsMarkerAway(text, writer.texts.markerA) || HoldsMarkerAway(text, writer.texts.markerB);
}

// Pads the line with filler up to `targetLength` bytes with its line end (CR
// LF; 0: no padding), then writes it to both logs.
void EndLine(LogWriter& writer, LineBuilder& line, uint64_t targetLength) {
  if (targetLength > 2) PadLine(writer, line, targetLength - 2);
  if (std::memchr(line.text, 'S', line.length) != nullptr ||
      std::memchr(line.text, 'L', line.length) != nullptr)
    writer.facts.markerLetterLines += 1;
  NoteSeenTexts(writer, std::string_view(line.text, line.length));
  line.text[line.length] = '\r';
  line.text[line.length + 1] = '\n';
  PutBytes(*writer.crlf, line.text, line.length + 2);
  if (writer.lf != nullptr) {
    line.text[line.length] = '\n';
    PutBytes(*writer.lf, line.text, line.length + 1);
  }
  writer.facts.lines += 1;
}

uint64_t RandomLineLength(LogWriter& writer) {
  return RandomBetween(writer.random, ShortestLine, LongestLine);
}

// A line that is neither an opening nor a closing line.
void WritePlainLine(LogWriter& writer, std::string_view text, uint64_t targetLength) {
  LineBuilder line;
  StartLine(writer, line);
  Append(line, text);
  EndLine(writer, line, targetLength);
}

std::string_view Pick(LogWriter& writer, const std::string_view* texts, size_t count) {
  return texts[NextRandom(writer.random) % count];
}

// A plain line of a random length holding one of `texts`. The length is
// drawn before the text, in two statements: the order in which a call's
// arguments are evaluated differs between compilers and processors, and the
// data must be the same everywhere.
void WritePickedLine(LogWriter& writer, const std::string_view* texts, size_t count) {
  const uint64_t length = RandomLineLength(writer);
  WritePlainLine(writer, Pick(writer, texts, count), length);
}

// Bytes still to write to the CR LF log.
uint64_t Remaining(const LogWriter& writer) {
  return writer.shape->logBytes - writer.crlf->written;
}

// True while a whole session of the longest kind still fits, with room left
// for the lines that fill the log up to its size.
bool SessionFits(const LogWriter& writer) {
  return Remaining(writer) > (2 * MostLinesBetween + 2) * LongestLine + 2 * LongestLine;
}

// Writes the closing line of the session opened at `openTime` (-1: a session
// whose opening line the log does not hold): fragment A, then fragment B and
// the session's length; `padded` pads it to a random length.
void WriteClosingLine(LogWriter& writer, int64_t openTime, bool padded) {
  LineBuilder line;
  StartLine(writer, line);
  const int64_t closeTime = CurrentSecond(writer);
  const int64_t length = openTime < 0 ? 0 : closeTime - openTime;
  char online[9];
  PutTwoDigits(online, length / 3600);
  online[2] = ':';
  PutTwoDigits(online + 3, length / 60 % 60);
  online[5] = ':';
  PutTwoDigits(online + 6, length % 60);
  online[8] = 0;
  Append(line, "Session closed, online time ");
  Append(line, std::string_view(online, 8));
  EndLine(writer, line, padded ? RandomLineLength(writer) : 0);
  writer.facts.closingLines += 1;
  if (openTime >= 0) writer.facts.sessions.push_back({openTime, closeTime});
}

void WriteSession(LogWriter& writer) {
  for (uint64_t n = RandomBetween(writer.random, 0, MostLinesBetween); n > 0; --n) {
    WritePickedLine(writer, QuietTexts, std::size(QuietTexts));
  }

  LineBuilder line;
  StartLine(writer, line);
  const int64_t openTime = CurrentSecond(writer);
  char lineNumber[2] = {static_cast<char>('1' + NextRandom(writer.random) % 4), 0};
  if (NextRandom(writer.random) % 5 == 0) {
    Append(line, "Line ");
    Append(line, std::string_view(lineNumber, 1));
    Append(line, " connected at 14400 baud");
  } else {
    Append(line, "Session opened by ");
    Append(line, Pick(writer, Users, std::size(Users)));
    Append(line, " on line ");
    Append(line, std::string_view(lineNumber, 1));
  }
  EndLine(writer, line, RandomLineLength(writer));
  writer.facts.openingLines += 1;

  for (uint64_t n = RandomBetween(writer.random, 0, MostLinesBetween); n > 0; --n) {
    WritePickedLine(writer, SessionTexts, std::size(SessionTexts));
  }

  WriteClosingLine(writer, openTime, true);
}

// Fills the rest of the log with plain lines; the last one or two take
// exactly the bytes that are left.
void WriteTail(LogWriter& writer) {
  while (Remaining(writer) > LongestLine + ShortestLine) {
    WritePickedLine(writer, QuietTexts, std::size(QuietTexts));
  }
  // Up to two lines take what is left, each within the line lengths.
  if (Remaining(writer) > LongestLine) {
    WritePlainLine(writer, "Outbound queue empty", Remaining(writer) - ShortestLine);
  }
  WritePlainLine(writer, "Outbound queue empty", Remaining(writer));
}

// --- the realistic log --------------------------------------------------------
// A mailer's log: calls, events, mail packets, files sent and received,
// logins, with names. Its texts are short (the line is 21 to 89 bytes with
// its stamp and CR LF) and, as on users' logs, most of them hold an `S` or
// an `L` somewhere ("Sending", "Sysop", "Searching", "Login", "Lisa"), which
// are the first bytes of both markers and of fragment A.

// The longest realistic line, its CR LF included.
constexpr uint64_t LongestRealLine = 89;

// Lines before a session's opening line and inside a session: 0 to these
// counts each, so that with its opening and closing line a session takes 50
// lines on average (2 % opening, 2 % closing lines).
constexpr uint64_t MostQuietLines = 36;
constexpr uint64_t MostSessionLines = 60;

constexpr std::string_view Names[] = {
    "Lisa Marsh", "Sam Lind",    "Steve Olsen", "Linda Grey", "Lars Holm", "Sue Neff",
    "Scott Lee",  "Sarah Quinn", "Leo Brandt",  "Sven Akers", "Lena Voss", "Stan Kowal",
    "Luis Pardo", "Silke Roth",  "Ann Berg",    "Tom Ray",    "Eva Kuhn",  "Bo Dahl",
    "Ivy Chen",   "Max Pohl",    "Nina Ortiz",  "Kim Park",   "Greg Tau",  "Wim de Boer"};
constexpr std::string_view FileNames[] = {
    "NODEDIFF.A23", "ARCMAIL.ZIP",  "WEEKLY.ARJ",   "UTILS.LZH",    "GAMES.ZIP",    "TOP100.TXT",
    "README.1ST",   "NEWFILES.TXT", "ECHOLIST.RAR", "QWKMAIL.QWK",  "FIDONEWS.F42", "PKZ204G.EXE",
    "DOOR13.ZIP",   "BBSLIST.TXT",  "AREAS.BBS",    "FRONTEND.ARC", "INFO.DOC",     "MUSIC.MOD"};
constexpr std::string_view EventNames[] = {"Mail hour", "Poll hubs",  "Nodelist update",
                                           "Pack mail", "Local only", "Free file requests"};
constexpr std::string_view Cities[] = {"Stockholm", "Lyon",  "Berlin", "Oslo",  "Leeds",
                                       "Graz",      "Turku", "Porto",  "Ghent", "Bremen"};
constexpr std::string_view Protocols[] = {"Hydra", "ZedZap", "SEAlink", "Zmodem", "Janus"};
constexpr std::string_view ModemWords[] = {"Busy",         "No carrier", "No answer",
                                           "No dial tone", "RING",       "Modem init ok"};

// Appends `value` in decimal.
void AppendNumber(LineBuilder& line, uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) line.text[line.length++] = digits[--n];
}

// Appends a number drawn from low to high, in decimal.
void AppendBetween(LogWriter& writer, LineBuilder& line, uint64_t low, uint64_t high) {
  AppendNumber(line, RandomBetween(writer.random, low, high));
}

// Appends eight hexadecimal digits, as in a mail packet's name.
void AppendHex(LineBuilder& line, uint64_t value) {
  for (int k = 7; k >= 0; --k)
    line.text[line.length++] = "0123456789ABCDEF"[(value >> (4 * k)) & 15];
}

// Appends a node address "Z:NNNN/NNN".
void AppendAddress(LogWriter& writer, LineBuilder& line) {
  AppendBetween(writer, line, 1, 4);
  Append(line, ":");
  AppendBetween(writer, line, 100, 5099);
  Append(line, "/");
  AppendBetween(writer, line, 1, 999);
}

template <size_t N>
std::string_view PickOf(LogWriter& writer, const std::string_view (&texts)[N]) {
  return Pick(writer, texts, N);
}

// One line between sessions: calls, modem words, events, nodelist and mail
// work; now and then a decoy with marker B's text away from byte 16.
void WriteQuietLine(LogWriter& writer) {
  LineBuilder line;
  StartLine(writer, line);
  switch (NextRandom(writer.random) % 16) {
    case 0:
    case 1:
      Append(line, "Calling ");
      AppendAddress(writer, line);
      Append(line, " (");
      Append(line, PickOf(writer, Names));
      Append(line, ", ");
      Append(line, PickOf(writer, Cities));
      Append(line, "), try ");
      AppendBetween(writer, line, 1, 9);
      break;
    case 2:
      Append(line, "Dialing 555-");
      AppendBetween(writer, line, 1000, 9999);
      Append(line, ", try ");
      AppendBetween(writer, line, 1, 9);
      break;
    case 3:
    case 4:
      Append(line, PickOf(writer, ModemWords));
      break;
    case 5:
      Append(line, "Event ");
      AppendBetween(writer, line, 1, 9);
      Append(line, " started: ");
      Append(line, PickOf(writer, EventNames));
      Append(line, ", until ");
      AppendBetween(writer, line, 10, 23);
      Append(line, ":00, ");
      AppendBetween(writer, line, 1, 9);
      Append(line, " tasks");
      break;
    case 6:
      Append(line, "Waiting for call, ");
      AppendBetween(writer, line, 0, 30);
      Append(line, " in queue");
      break;
    case 7:
    case 8:
      Append(line, "Scanning outbound, ");
      AppendBetween(writer, line, 0, 40);
      Append(line, " packets, ");
      AppendBetween(writer, line, 0, 999999);
      Append(line, " bytes");
      break;
    case 9:
    case 10:
      Append(line, "Searching nodelist for ");
      AppendAddress(writer, line);
      break;
    case 11:
      Append(line, "Mail packet ");
      AppendHex(line, NextRandom(writer.random));
      Append(line, ".PKT for ");
      AppendAddress(writer, line);
      Append(line, ", ");
      AppendBetween(writer, line, 100, 99999);
      Append(line, " bytes");
      break;
    case 12:
      Append(line, "Sysop paged by ");
      Append(line, PickOf(writer, Names));
      break;
    case 13:
      Append(line, "Connect ");
      AppendNumber(line, 2400 * RandomBetween(writer.random, 1, 14));
      Append(line, "/ARQ/V42bis/LAPM");
      break;
    case 14:
      Append(line, "Nodelist compiled, ");
      AppendBetween(writer, line, 10000, 39999);
      Append(line, " nodes, ");
      AppendBetween(writer, line, 1000, 9999);
      Append(line, " points");
      break;
    default:
      if (NextRandom(writer.random) % 8 == 0) {
        Append(line, "Dialing out on Line ");
        AppendBetween(writer, line, 1, 4);
        writer.facts.decoyLines += 1;
      } else {
        Append(line, "Event ");
        AppendBetween(writer, line, 1, 9);
        Append(line, " ended, ");
        AppendBetween(writer, line, 1, 9);
        Append(line, " tasks done");
      }
  }
  EndLine(writer, line, 0);
}

// Appends a file's name and size, as "NAME (N bytes)".
void AppendFile(LogWriter& writer, LineBuilder& line) {
  Append(line, PickOf(writer, FileNames));
  Append(line, " (");
  AppendBetween(writer, line, 100, 2999999);
  Append(line, " bytes)");
}

// One line inside a session: files and mail sent and received, logins,
// searches, chats; now and then a decoy: fragment A alone, fragment B before
// A, or marker A's text away from byte 16.
void WriteSessionLine(LogWriter& writer) {
  LineBuilder line;
  StartLine(writer, line);
  switch (NextRandom(writer.random) % 24) {
    case 0:
    case 1:
    case 2:
      Append(line, "Sending ");
      AppendFile(writer, line);
      Append(line, " via ");
      Append(line, PickOf(writer, Protocols));
      break;
    case 3:
    case 4:
      Append(line, "Sent ");
      Append(line, PickOf(writer, FileNames));
      Append(line, ", ");
      AppendBetween(writer, line, 100, 2999999);
      Append(line, " bytes, ");
      AppendBetween(writer, line, 300, 3400);
      Append(line, " cps, CRC ok");
      break;
    case 5:
    case 6:
    case 7:
      Append(line, "Receiving ");
      AppendFile(writer, line);
      Append(line, " from ");
      AppendAddress(writer, line);
      break;
    case 8:
    case 9:
      Append(line, "Received ");
      Append(line, PickOf(writer, FileNames));
      Append(line, ", ");
      AppendBetween(writer, line, 100, 2999999);
      Append(line, " bytes, ");
      AppendBetween(writer, line, 300, 3400);
      Append(line, " cps");
      break;
    case 10:
      Append(line, "Sending mail packet ");
      AppendHex(line, NextRandom(writer.random));
      Append(line, ".PKT to ");
      AppendAddress(writer, line);
      break;
    case 11:
      Append(line, "Mail packet ");
      AppendHex(line, NextRandom(writer.random));
      Append(line, ".PKT from ");
      AppendAddress(writer, line);
      Append(line, ", ");
      AppendBetween(writer, line, 1, 99);
      Append(line, " msgs, ");
      AppendBetween(writer, line, 100, 99999);
      Append(line, " bytes");
      break;
    case 12:
      Append(line, "Login: ");
      Append(line, PickOf(writer, Names));
      Append(line, " from ");
      Append(line, PickOf(writer, Cities));
      Append(line, ", level ");
      AppendNumber(line, 10 * RandomBetween(writer.random, 1, 10));
      break;
    case 13:
      Append(line, "User ");
      Append(line, PickOf(writer, Names));
      Append(line, ", ");
      AppendBetween(writer, line, 1, 2999);
      Append(line, " calls, last on ");
      AppendBetween(writer, line, 10, 28);
      Append(line, "-");
      AppendBetween(writer, line, 10, 12);
      break;
    case 14:
    case 15:
      Append(line, "Searching file base for ");
      Append(line, PickOf(writer, FileNames));
      Append(line, ", ");
      AppendBetween(writer, line, 0, 99);
      Append(line, " hits in ");
      AppendBetween(writer, line, 1, 90);
      Append(line, " areas");
      break;
    case 16:
      Append(line, "Sysop chat with ");
      Append(line, PickOf(writer, Names));
      Append(line, ", ");
      AppendBetween(writer, line, 1, 59);
      Append(line, " min, ");
      AppendBetween(writer, line, 1, 300);
      Append(line, " lines typed");
      break;
    case 17:
      Append(line, "Time left: ");
      AppendBetween(writer, line, 1, 90);
      Append(line, " min of ");
      AppendNumber(line, 30 * RandomBetween(writer.random, 3, 4));
      Append(line, " for ");
      Append(line, PickOf(writer, Names));
      break;
    case 18:
      Append(line, "Sent bundle ");
      AppendHex(line, NextRandom(writer.random));
      Append(line, ".MO");
      AppendBetween(writer, line, 0, 9);
      Append(line, " to ");
      AppendAddress(writer, line);
      Append(line, ", ");
      AppendBetween(writer, line, 100, 99999);
      Append(line, " bytes");
      break;
    case 19:
      Append(line, "Password ok for ");
      Append(line, PickOf(writer, Names));
      Append(line, ", try ");
      AppendBetween(writer, line, 1, 3);
      break;
    case 20:
      Append(line, "Idle ");
      AppendBetween(writer, line, 1, 300);
      Append(line, " s, ");
      Append(line, PickOf(writer, Names));
      Append(line, ", ");
      AppendBetween(writer, line, 1, 90);
      Append(line, " min left");
      break;
    case 21:
      Append(line, "Download of ");
      Append(line, PickOf(writer, FileNames));
      Append(line, " refused, ratio ");
      AppendBetween(writer, line, 2, 9);
      Append(line, ":1");
      break;
    default:
      switch (NextRandom(writer.random) % 6) {
        case 0:
          Append(line, "Session closed by remote, retrying");
          writer.facts.decoyLines += 1;
          break;
        case 1:
          Append(line, "online time limit near, Session closed soon");
          writer.facts.decoyLines += 1;
          break;
        case 2:
          Append(line, "Note: Session opened by ");
          Append(line, PickOf(writer, Names));
          Append(line, " twice");
          writer.facts.decoyLines += 1;
          break;
        default:
          Append(line, "Logoff of ");
          Append(line, PickOf(writer, Names));
          Append(line, ", ");
          AppendBetween(writer, line, 0, 999999);
          Append(line, " bytes in, ");
          AppendBetween(writer, line, 0, 999999);
          Append(line, " out");
      }
  }
  EndLine(writer, line, 0);
}

// The opening line: marker A with a name, or (one in five) marker B, at
// byte 16. Returns its time.
int64_t WriteOpeningLine(LogWriter& writer) {
  LineBuilder line;
  StartLine(writer, line);
  if (NextRandom(writer.random) % 5 == 0) {
    Append(line, "Line ");
    AppendBetween(writer, line, 1, 4);
    Append(line, " connected at ");
    AppendNumber(line, 2400 * RandomBetween(writer.random, 1, 14));
    Append(line, " baud");
  } else {
    Append(line, "Session opened by ");
    Append(line, PickOf(writer, Names));
    Append(line, " on line ");
    AppendBetween(writer, line, 1, 4);
  }
  EndLine(writer, line, 0);
  writer.facts.openingLines += 1;
  return CurrentSecond(writer);
}

// True while a whole session of the longest kind still fits, with room left
// for the two lines that make the log's size exact.
bool RealSessionFits(const LogWriter& writer) {
  return Remaining(writer) > (MostQuietLines + MostSessionLines + 4) * LongestRealLine;
}

// A session of the realistic log; with `opened` false the log begins inside
// it: no quiet lines and no opening line.
void WriteRealSession(LogWriter& writer, bool opened) {
  int64_t openTime = -1;
  if (opened) {
    for (uint64_t n = RandomBetween(writer.random, 0, MostQuietLines); n > 0; --n)
      WriteQuietLine(writer);
    openTime = WriteOpeningLine(writer);
  }
  for (uint64_t n = RandomBetween(writer.random, 0, MostSessionLines); n > 0; --n)
    WriteSessionLine(writer);
  WriteClosingLine(writer, openTime, false);
}

// Fills the rest of the realistic log with quiet lines; the last two, padded,
// take exactly the bytes that are left (each 45 to 89 bytes).
void WriteRealTail(LogWriter& writer) {
  while (Remaining(writer) > 2 * LongestRealLine) WriteQuietLine(writer);
  const uint64_t half = Remaining(writer) / 2;
  WritePlainLine(writer, "Waiting for call", half);
  WritePlainLine(writer, "Waiting for call", Remaining(writer));
}

// --- the BBS logs -------------------------------------------------------------
// A multi-node BBS's log: callers logging on and off, messages read and
// posted, files, doors, pages, each line of a node tagged "[N]". Its closing
// fragments are "end", which ordinary words hold, and "minutes used"; the
// shape's rates say how many ordinary lines hold each, and the opening
// markers away from byte 16.

// Lines with their CR LF: 19 to 310 bytes, the mean as the texts give it.
constexpr uint64_t ShortestBbsLine = 19;
constexpr uint64_t LongestBbsLine = 310;
constexpr uint64_t MeanBbsLine = 69;

// Lines before a session's opening line and inside a session: 0 to this
// count each, so that with its opening and closing line a session takes 27
// lines on average (3.7 % opening, 3.7 % closing lines).
constexpr uint64_t MostBbsLines = 25;

// The BBS styles' two fragment texts.
constexpr std::string_view BbsTrigram = "end";
constexpr std::string_view BbsMinutes = "minutes used";

// Words that hold the trigram, as a line's first words and as its last.
constexpr std::string_view TrigramLeads[] = {"Sending mail, ", "Mail pending, ", "Weekend rates, ",
                                             "Unattended, ", "Sending file, "};
constexpr std::string_view TrigramTrails[] = {", pending",  ", attended", " (weekend)",
                                              ", appended", ", extended", ", Sending"};
constexpr std::string_view AreaNames[] = {"General", "Files",   "Games",
                                          "Modems",  "Trading", "Local"};
constexpr std::string_view DoorNames[] = {"LORD", "Tradewars", "BRE", "Usurper", "Solar Realms"};

// A number from 0 to 99.99, to compare with a rate in percent.
double RandomPercent(Random& random) {
  return static_cast<double>(NextRandom(random) % 10000) / 100;
}

// Appends a phrase holding `text` (one of the BBS fragments): leading the
// line's text, or trailing it.
void AppendHolding(LogWriter& writer, LineBuilder& line, std::string_view text, bool leading) {
  if (text == BbsTrigram) {
    Append(line, leading ? PickOf(writer, TrigramLeads) : PickOf(writer, TrigramTrails));
    return;
  }
  Append(line, leading ? "" : ", ");
  AppendBetween(writer, line, 1, 90);
  Append(line, " ");
  Append(line, text);
  Append(line, leading ? ", " : "");
}

// A node's tag, "[N] ".
void AppendNode(LogWriter& writer, LineBuilder& line) {
  Append(line, "[");
  AppendBetween(writer, line, 1, 8);
  Append(line, "] ");
}

// The text of an ordinary line that holds neither fragment nor marker.
void AppendBbsEvent(LogWriter& writer, LineBuilder& line) {
  const uint64_t kind = NextRandom(writer.random) % 14;
  if (kind == 0) {
    Append(line, "OK");
    return;
  }
  AppendNode(writer, line);
  switch (kind) {
    case 1:
      Append(line, "Waiting for caller");
      break;
    case 2:
      Append(line, "Ring, answering");
      break;
    case 3:
      Append(line, "Connect ");
      AppendNumber(line, 2400 * RandomBetween(writer.random, 1, 14));
      Append(line, "/ARQ/V42bis");
      break;
    case 4:
    case 5:
      Append(line, PickOf(writer, Names));
      Append(line, " read msg #");
      AppendBetween(writer, line, 1, 9999);
      Append(line, " in ");
      Append(line, PickOf(writer, AreaNames));
      break;
    case 6:
      Append(line, PickOf(writer, Names));
      Append(line, " posted msg #");
      AppendBetween(writer, line, 1, 9999);
      Append(line, " to ");
      Append(line, PickOf(writer, AreaNames));
      break;
    case 7:
      Append(line, PickOf(writer, Names));
      Append(line, " downloaded ");
      Append(line, PickOf(writer, FileNames));
      Append(line, " (");
      AppendBetween(writer, line, 100, 2999999);
      Append(line, " bytes)");
      break;
    case 8:
      Append(line, PickOf(writer, Names));
      Append(line, " uploaded ");
      Append(line, PickOf(writer, FileNames));
      Append(line, ", ");
      AppendBetween(writer, line, 300, 3400);
      Append(line, " cps");
      break;
    case 9:
      Append(line, "Door ");
      Append(line, PickOf(writer, DoorNames));
      Append(line, " opened by ");
      Append(line, PickOf(writer, Names));
      break;
    case 10:
      Append(line, PickOf(writer, Names));
      Append(line, " paged the sysop");
      break;
    case 11:
      Append(line, "Bulletin ");
      AppendBetween(writer, line, 1, 20);
      Append(line, " read");
      break;
    case 12:
      Append(line, PickOf(writer, Names));
      Append(line, ": time left ");
      AppendBetween(writer, line, 1, 90);
      Append(line, " min");
      break;
    default:
      Append(line, "Nodes busy: ");
      AppendBetween(writer, line, 0, 8);
      Append(line, " of 8");
  }
}

// A line's length with its CR LF: 19 to 90 bytes mostly, 100 to 257 for
// 3.3 % of the lines and 258 to 310 (text over 255 bytes) for 0.7 %. A
// line's own text may be longer than the length drawn.
uint64_t BbsLineLength(LogWriter& writer) {
  const uint64_t draw = NextRandom(writer.random) % 1000;
  if (draw < 7) return RandomBetween(writer.random, MostSeenBytes + 3, LongestBbsLine);
  if (draw < 40) return RandomBetween(writer.random, 100, MostSeenBytes + 2);
  return RandomBetween(writer.random, ShortestBbsLine, 90);
}

// An ordinary line: fragment B's phrase first when it holds it, the event,
// fragment A's phrase, a marker's text; a long line that holds fragment A
// alone may hold fragment B past its 255th byte, unseen.
void WriteBbsLine(LogWriter& writer) {
  const TextRates& rates = writer.shape->rates;
  const bool holdsA = RandomPercent(writer.random) < rates.fragmentA;
  const bool holdsB = RandomPercent(writer.random) < rates.fragmentB;
  const bool holdsMarker = RandomPercent(writer.random) < rates.marker;
  const uint64_t length = BbsLineLength(writer);
  LineBuilder line;
  StartLine(writer, line);
  if (holdsB) AppendHolding(writer, line, writer.texts.fragmentB, true);
  AppendBbsEvent(writer, line);
  if (holdsA) AppendHolding(writer, line, writer.texts.fragmentA, false);
  if (holdsMarker) {
    Append(line, " (last ");
    Append(line, NextRandom(writer.random) % 2 == 0 ? writer.texts.markerA : writer.texts.markerB);
    Append(line, PickOf(writer, Names));
    Append(line, ")");
  }
  if (holdsA || holdsMarker) writer.facts.decoyLines += 1;
  if (holdsA && !holdsB && length > MostSeenBytes + 2) {
    PadLine(writer, line, MostSeenBytes + 1);
    AppendHolding(writer, line, writer.texts.fragmentB, false);
  }
  EndLine(writer, line, length);
}

// The opening line: marker A with a name and a city, or (one in five)
// marker B with a name, at byte 16. Returns its time.
int64_t WriteBbsOpeningLine(LogWriter& writer) {
  LineBuilder line;
  StartLine(writer, line);
  if (NextRandom(writer.random) % 5 == 0) {
    Append(line, writer.texts.markerB);
    Append(line, " ");
    Append(line, PickOf(writer, Names));
    Append(line, " entered on node ");
    AppendBetween(writer, line, 1, 8);
  } else {
    Append(line, writer.texts.markerA);
    Append(line, PickOf(writer, Names));
    Append(line, " from ");
    Append(line, PickOf(writer, Cities));
    Append(line, ", node ");
    AppendBetween(writer, line, 1, 8);
  }
  EndLine(writer, line, BbsLineLength(writer));
  writer.facts.openingLines += 1;
  return CurrentSecond(writer);
}

// The closing line of the session opened at `openTime` (-1: one whose
// opening line the log does not hold): fragment A, then fragment B with the
// session's minutes, or the minutes and "session end" where "end" is
// fragment B.
void WriteBbsClosingLine(LogWriter& writer, int64_t openTime) {
  LineBuilder line;
  StartLine(writer, line);
  const int64_t closeTime = CurrentSecond(writer);
  const uint64_t minutes = openTime < 0 ? 0 : static_cast<uint64_t>(closeTime - openTime) / 60;
  if (writer.texts.fragmentA == BbsTrigram) {
    Append(line, "Session end for ");
    Append(line, PickOf(writer, Names));
    Append(line, ", ");
    AppendNumber(line, minutes);
    Append(line, " minutes used");
  } else {
    Append(line, PickOf(writer, Names));
    Append(line, " off after ");
    AppendNumber(line, minutes);
    Append(line, " minutes used, session end");
  }
  EndLine(writer, line, BbsLineLength(writer));
  writer.facts.closingLines += 1;
  if (openTime >= 0) writer.facts.sessions.push_back({openTime, closeTime});
}

bool BbsSessionFits(const LogWriter& writer) {
  return Remaining(writer) > (2 * MostBbsLines + 4) * LongestBbsLine;
}

// A session of the BBS log; with `opened` false the log begins inside it.
void WriteBbsSession(LogWriter& writer, bool opened) {
  int64_t openTime = -1;
  if (opened) {
    for (uint64_t n = RandomBetween(writer.random, 0, MostBbsLines); n > 0; --n)
      WriteBbsLine(writer);
    openTime = WriteBbsOpeningLine(writer);
  }
  for (uint64_t n = RandomBetween(writer.random, 0, MostBbsLines); n > 0; --n) WriteBbsLine(writer);
  WriteBbsClosingLine(writer, openTime);
}

// Fills the rest of the BBS log with ordinary lines; the last two, padded,
// take exactly the bytes that are left (each 156 to 310 bytes).
void WriteBbsTail(LogWriter& writer) {
  while (Remaining(writer) > 2 * LongestBbsLine) WriteBbsLine(writer);
  const uint64_t half = Remaining(writer) / 2;
  WritePlainLine(writer, "[1] Waiting for caller", half);
  WritePlainLine(writer, "[1] Waiting for caller", Remaining(writer));
}

void PutLittle32(char* at, uint32_t value) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<char>(value >> (8 * k));
}

// One history record: random bytes but for the two times and the two offset
// fields, which are 0.
void PutHistoryRecord(DataOutput& output, Random& random, int64_t start, int64_t duration) {
  char record[HistoryRecordBytes];
  for (size_t k = 0; k < HistoryRecordBytes; k += 8) {
    uint64_t bits = NextRandom(random);
    std::memcpy(record + k, &bits, k + 8 <= HistoryRecordBytes ? 8 : HistoryRecordBytes - k);
  }
  PutLittle32(record + 8, static_cast<uint32_t>(start));
  PutLittle32(record + 12, static_cast<uint32_t>(duration));
  std::memset(record + 28, 0, 8);
  PutBytes(output, record, sizeof record);
}

// The language strings of a style: 2 and 17, which give the markers, and
// 467 and 468, the fragments.
struct StyleStrings {
  std::string_view openingA;
  std::string_view openingB;
  std::string_view fragmentA;
  std::string_view fragmentB;
};

StyleStrings StringsOf(LogStyle style) {
  switch (style) {
    case LogStyle::Bbs:
      return {"Caller logon: %s from %s, node %d", "*%s entered on node %d", BbsTrigram,
              BbsMinutes};
    case LogStyle::BbsCommonB:
      return {"Caller logon: %s from %s, node %d", "*%s entered on node %d", BbsMinutes,
              BbsTrigram};
    default:
      return {"Session opened by %s on line %d", "Line %d connected at %d baud", "Session closed",
              "online time"};
  }
}

}  // namespace

void PutBytes(DataOutput& output, const char* data, size_t size) {
  output.bytes.append(data, size);
  output.written += size;
  if (output.fd >= 0 && output.bytes.size() >= OutputPiece) FlushOutput(output);
}

void FlushOutput(DataOutput& output) {
  if (output.fd < 0) return;
  size_t done = 0;
  while (done < output.bytes.size()) {
    ssize_t n = write(output.fd, output.bytes.data() + done, output.bytes.size() - done);
    if (n <= 0) {
      std::perror("bench data: write");
      std::exit(1);
    }
    done += static_cast<size_t>(n);
  }
  output.bytes.clear();
}

LogTexts StyleTexts(LogStyle style) {
  const StyleStrings strings = StringsOf(style);
  return {strings.openingA.substr(0, strings.openingA.find('%')),
          strings.openingB.substr(0, strings.openingB.find('%')), strings.fragmentA,
          strings.fragmentB};
}

TextRates StyleRates(LogStyle style) {
  switch (style) {
    case LogStyle::Bbs:
      return {48, 2.5, 1};
    case LogStyle::BbsCommonB:
      return {2.5, 48, 1};
    default:
      return {};
  }
}

std::string MakeLanguageFile(LogStyle style) {
  const StyleStrings strings = StringsOf(style);
  std::string file;
  for (int k = 1; k <= 480; ++k) {
    switch (k) {
      case 2:
        file += strings.openingA;
        break;
      case 17:
        file += strings.openingB;
        break;
      case 467:
        file += strings.fragmentA;
        break;
      case 468:
        file += strings.fragmentB;
        break;
      default:
        file += "Message " + std::to_string(k) + ": %s";
    }
    file += '\0';
  }
  return file + "\r\n";
}

LogFacts GenerateLog(const LogShape& shape, DataOutput& crlf, DataOutput* lf) {
  LogWriter writer{};
  writer.shape = &shape;
  writer.random = Random{shape.seed};
  MakeFiller(writer.random, writer.filler);
  writer.crlf = &crlf;
  writer.lf = lf;
  const int64_t lastSecond = DaysFromCivil(shape.year, shape.month, 1) * SecondsPerDay + 23 * 3600;
  writer.texts = StyleTexts(shape.style);
  const uint64_t meanLine = shape.style == LogStyle::Sparse      ? MeanLine
                            : shape.style == LogStyle::Realistic ? MeanRealLine
                                                                 : MeanBbsLine;
  const int64_t expectedLines = static_cast<int64_t>(shape.logBytes / meanLine) + 1;
  writer.meanStep = LogSpanSeconds * TimeUnitsPerSecond / expectedLines;
  writer.timeUnits = (lastSecond - LogSpanSeconds) * TimeUnitsPerSecond;
  writer.stampDay = -1;
  switch (shape.style) {
    case LogStyle::Sparse:
      writer.facts.sessions.reserve(static_cast<size_t>(expectedLines / 20 + 16));
      while (SessionFits(writer)) WriteSession(writer);
      WriteTail(writer);
      break;
    case LogStyle::Realistic:
      writer.facts.sessions.reserve(static_cast<size_t>(expectedLines / 50 + 16));
      if (RealSessionFits(writer)) WriteRealSession(writer, false);
      while (RealSessionFits(writer)) WriteRealSession(writer, true);
      WriteRealTail(writer);
      break;
    case LogStyle::Bbs:
    case LogStyle::BbsCommonB:
      writer.facts.sessions.reserve(static_cast<size_t>(expectedLines / 27 + 16));
      if (BbsSessionFits(writer)) WriteBbsSession(writer, false);
      while (BbsSessionFits(writer)) WriteBbsSession(writer, true);
      WriteBbsTail(writer);
  }
  FlushOutput(crlf);
  if (lf != nullptr) FlushOutput(*lf);
  return writer.facts;
}

uint64_t GenerateHistory(const std::vector<LogSession>& sessions, uint64_t recordCount,
                         uint64_t seed, DataOutput& output) {
  Random random{seed ^ 0x5EED5EED5EED5EEDu};
  const char signature[2] = {static_cast<char>(0xF1), 0};
  PutBytes(output, signature, 2);
  uint64_t written = 0;
  if (recordCount == 0) {
    // A record overlaps its session: it starts up to 10 minutes before the
    // opening line, but after the previous session's close, and ends between
    // the opening line and the closing line, so it never reaches the next
    // session. A record in a gap starts after one close and ends before the
    // next opening.
    for (size_t s = 0; s < sessions.size(); ++s) {
      const LogSession& session = sessions[s];
      const int64_t previousClose = s > 0 ? sessions[s - 1].closeTime : session.openTime - 1200;
      const int64_t nextOpen =
          s + 1 < sessions.size() ? sessions[s + 1].openTime : session.closeTime + 1200;
      if (NextRandom(random) % 100 < 92) {
        const int64_t roomBefore = session.openTime - previousClose - 1;
        const int64_t early = roomBefore > 1
                                  ? static_cast<int64_t>(RandomBetween(
                                        random, 0, std::min<int64_t>(600, roomBefore / 2)))
                                  : 0;
        const int64_t start = session.openTime - early;
        const int64_t end =
            session.closeTime - static_cast<int64_t>(RandomBetween(
                                    random, 0, (session.closeTime - session.openTime) / 2));
        PutHistoryRecord(output, random, start, end - start);
        written += 1;
      }
      const int64_t gap = nextOpen - session.closeTime;
      if (gap >= 8 && NextRandom(random) % 100 < 8) {
        PutHistoryRecord(output, random, session.closeTime + 1 + gap / 4, gap / 4);
        written += 1;
      }
    }
  } else if (!sessions.empty()) {
    const int64_t first = sessions.front().openTime;
    const int64_t span = sessions.back().closeTime - first + 1;
    for (uint64_t k = 0; k < recordCount; ++k) {
      const int64_t start =
          first + static_cast<int64_t>(k * static_cast<uint64_t>(span) / recordCount);
      const int64_t step = span / static_cast<int64_t>(recordCount);
      PutHistoryRecord(output, random, start, step / 2);
    }
    written = recordCount;
  }
  FlushOutput(output);
  return written;
}
