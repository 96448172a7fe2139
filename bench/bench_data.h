// Benchmark data: a language file, a session log of a chosen size and kind
// (CR LF lines, with an LF-only twin) and a history file whose records overlap
// the log's sessions. Everything follows from a seed and the month the
// programs will run in, so the same arguments always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The styles of log, each with its own language file. A sparse log's other
// lines hold lower-case filler words only, so none of them holds a marker's
// or a fragment's first letter; a realistic log is a mailer's log, whose
// files, calls, events and names put an `S` or an `L` (the first letters of
// both markers and of fragment A) on about 69 % of its lines, as on the logs
// users have. The two BBS styles are a multi-node BBS's log (callers, doors,
// messages, files; lines of 19 to 310 bytes with their CR LF, about 0.7 % of
// them over 255 bytes without it) whose closing fragments are "end", an
// ordinary trigram (Sending, pending, weekend), and "minutes used": in
// `Bbs` fragment A is "end", in `BbsCommonB` fragment B is. How many of
// their ordinary lines hold each text is the shape's `rates`.
enum class LogStyle : uint8_t { Sparse, Realistic, Bbs, BbsCommonB };

// The four texts the log phase looks for: the opening markers (language
// strings 2 and 17 cut before their "%") and the closing fragments (467,
// 468).
struct LogTexts {
  std::string_view markerA;
  std::string_view markerB;
  std::string_view fragmentA;
  std::string_view fragmentB;
};

LogTexts StyleTexts(LogStyle style);

// How often the texts stand in a BBS log's ordinary lines (neither opening
// nor closing), in percent of those lines: fragment A's text, fragment B's
// (always before fragment A's when a line holds both, so that it never
// closes), and a marker's away from byte 16. The other styles' lines follow
// from their texts.
struct TextRates {
  double fragmentA = 0;
  double fragmentB = 0;
  double marker = 0;
};

// The rates a style has unless asked otherwise: for `Bbs` 48 % of the
// ordinary lines hold "end" and 2.5 % "minutes used", so that with the
// closing lines about half of all lines hold fragment A and 6 % fragment B;
// `BbsCommonB` the reverse.
TextRates StyleRates(LogStyle style);

// What a log is made from. The log's last line falls on the 1st of `month`
// of `year` and its first one about 300 days earlier, so a program run in
// that month gives every line its true year, and the log crosses a year's
// end unless the month is November or December.
struct LogShape {
  uint64_t logBytes = 0;  // size of the CR LF log; at least 4096
  uint64_t seed = 1;
  int year = 2026;
  int month = 12;
  LogStyle style = LogStyle::Sparse;
  TextRates rates;  // the BBS styles' rates; see StyleRates
};

// One session of the log: its opening line's time and its closing line's
// time, in seconds since 1970 on the log's clock (the programs' EpochSeconds).
struct LogSession {
  int64_t openTime;
  int64_t closeTime;
  bool operator==(const LogSession&) const = default;
};

// Where a generated file goes: written to `fd` in large pieces, or, with fd
// -1, kept whole in `bytes`.
struct DataOutput {
  int fd = -1;
  std::string bytes;
  uint64_t written = 0;  // bytes produced so far, kept or not
};

// Appends `size` bytes; writes `output.bytes` out when it has grown large.
void PutBytes(DataOutput& output, const char* data, size_t size);

// Writes what is held to the file (nothing when the output is in memory).
void FlushOutput(DataOutput& output);

struct LogFacts {
  uint64_t lines = 0;
  uint64_t openingLines = 0;
  uint64_t closingLines = 0;
  uint64_t decoyLines = 0;         // lines with fragment A but no closing, or a marker off byte 16
  uint64_t markerLetterLines = 0;  // lines whose text holds an `S` or an `L`
  // Lines whose text as the programs see it (its first 255 bytes) holds
  // fragment A's text, fragment B's, a marker's other than at byte 16; and
  // lines whose text is longer than that.
  uint64_t fragmentALines = 0;
  uint64_t fragmentBLines = 0;
  uint64_t markerAwayLines = 0;
  uint64_t longLines = 0;
  std::vector<LogSession> sessions;  // the sessions whose opening and closing line were written
};

// The language file of a style: 480 NUL-ended strings; strings 2 and 17
// (cut before their "%") open a session line at byte 16, 467 and 468 are the
// two parts of a closing line. Two bytes follow the last NUL.
std::string MakeLanguageFile(LogStyle style);

// Writes the log to `crlf` (CR LF line ends, exactly shape.logBytes bytes)
// and, when `lf` is not null, the same lines with LF ends to `lf`.
// Sparse: lines of 40 to 160 bytes with their CR LF; about one in 20 opens a
// session and one in 20 closes one.
// Realistic: lines of 21 to 89 bytes with their CR LF (about 59 on average);
// about 2 % open a session (at byte 16, with either marker) and 2 % close
// one; about 2 % are decoys: fragment A alone ("Session closed by remote"),
// fragment B before A, or a marker's text away from byte 16. The log begins
// inside a session, so its first closing line comes before any opening line.
// BBS: lines of 19 to 310 bytes with their CR LF; about 3.7 % open a session
// (either marker at byte 16) and as many close one; the ordinary lines hold
// the texts as `shape.rates` says, and some of the long ones fragment B past
// their 255th byte after fragment A, which would close them if it were seen.
// It begins inside a session too.
LogFacts GenerateLog(const LogShape& shape, DataOutput& crlf, DataOutput* lf);

// Writes a history file for `sessions`. With recordCount 0: about one record
// per session, overlapping it, and some records in the gaps between sessions
// that match nothing. Otherwise exactly recordCount records spread evenly over
// the sessions' time span. Returns the number of records.
uint64_t GenerateHistory(const std::vector<LogSession>& sessions, uint64_t recordCount,
                         uint64_t seed, DataOutput& output);
