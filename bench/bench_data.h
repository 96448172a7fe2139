// Benchmark data: a language file, a session log of a chosen size and kind
// (CR LF lines, with an LF-only twin) and a history file whose records overlap
// the log's sessions. Everything follows from a seed and the month the
// programs will run in, so the same arguments always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The two kinds of log. A sparse log's other lines hold lower-case filler
// words only, so none of them holds a marker's or a fragment's first letter;
// a realistic log is a mailer's log, whose files, calls, events and names put
// an `S` or an `L` (the first letters of both markers and of fragment A) on
// about 69 % of its lines, as on the logs users have.
enum class LogKind : uint8_t { Sparse, Realistic };

// What a log is made from. The log's last line falls on the 1st of `month`
// of `year` and its first one about 300 days earlier, so a program run in
// that month gives every line its true year.
struct LogShape {
  uint64_t logBytes = 0;  // size of the CR LF log; at least 4096
  uint64_t seed = 1;
  int year = 2026;
  int month = 12;
  LogKind kind = LogKind::Sparse;
};

// One session of the log: its opening line's time and its closing line's
// time, in seconds since 1970 on the log's clock (the programs' EpochSeconds).
struct LogSession {
  int64_t openTime;
  int64_t closeTime;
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
  std::vector<LogSession> sessions;  // the sessions whose opening and closing line were written
};

// The language file: 480 NUL-ended strings; strings 2 and 17 (cut before
// their "%") open a session line at byte 16, 467 and 468 are the two parts
// of a closing line. Two bytes follow the last NUL.
std::string MakeLanguageFile();

// Writes the log to `crlf` (CR LF line ends, exactly shape.logBytes bytes)
// and, when `lf` is not null, the same lines with LF ends to `lf`.
// Sparse: lines of 40 to 160 bytes with their CR LF; about one in 20 opens a
// session and one in 20 closes one.
// Realistic: lines of 21 to 89 bytes with their CR LF (about 59 on average);
// about 2 % open a session (at byte 16, with either marker) and 2 % close
// one; about 2 % are decoys: fragment A alone ("Session closed by remote"),
// fragment B before A, or a marker's text away from byte 16. The log begins
// inside a session, so its first closing line comes before any opening line.
LogFacts GenerateLog(const LogShape& shape, DataOutput& crlf, DataOutput* lf);

// Writes a history file for `sessions`. With recordCount 0: about one record
// per session, overlapping it, and some records in the gaps between sessions
// that match nothing. Otherwise exactly recordCount records spread evenly over
// the sessions' time span. Returns the number of records.
uint64_t GenerateHistory(const std::vector<LogSession>& sessions, uint64_t recordCount,
                         uint64_t seed, DataOutput& output);
