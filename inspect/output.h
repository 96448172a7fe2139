// brel-inspect's output: times and line texts as people read them, tables
// aligned for people or tab-separated for programs, JSON written a member at
// a time, all streamed: a table of ten million rows takes no more memory than
// one of ten. Every piece is put into a byte buffer with inline appends and
// standard output gets it in large writes through the C library.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

enum class OutputFormat { Text, Tsv, Json };

// A growable byte buffer: `size` bytes of `bytes` are used.
struct ByteText {
  std::vector<char> bytes;
  size_t size = 0;
};

// Makes `text` hold room for `more` bytes after the used ones.
void GrowBytes(ByteText& text, size_t more);

// Makes room for `more` bytes after the used ones; returns where they start.
[[gnu::always_inline]] inline char* ReserveBytes(ByteText& text, size_t more) {
  if (text.size + more > text.bytes.size()) GrowBytes(text, more);
  return text.bytes.data() + text.size;
}

inline void PutBytes(ByteText& text, std::string_view bytes) {
  if (bytes.empty()) return;  // an empty view may have no bytes to point at
  std::memcpy(ReserveBytes(text, bytes.size()), bytes.data(), bytes.size());
  text.size += bytes.size();
}

inline void PutByte(ByteText& text, char byte) {
  *ReserveBytes(text, 1) = byte;
  text.size += 1;
}

inline std::string_view BytesOf(const ByteText& text) {
  return {text.bytes.data(), text.size};
}

// Copies `length` bytes, at most 32, with moves of a fixed size: the room
// at `to` must reach 32 bytes past its start, and so must the bytes at
// `from`. The short pieces of a table or a JSON record are copied so, with no
// call.
[[gnu::always_inline]] inline void CopyShort(char* to, const char* from, size_t length) {
  if (length <= 16) {
    std::memcpy(to, from, 16);
  } else {
    std::memcpy(to, from, 32);
  }
}

// Writers into room already reserved (ReserveBytes): each puts its bytes at
// `at` and returns their end. They are always inlined, so that a record of a
// table or of JSON is put together with no call per piece (left to itself,
// the compiler inlines some of them in one place and not in another).
[[gnu::always_inline]] inline char* PutText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The digits 00 to 99, two by two, and the powers of ten up to 10^19.
extern const char DigitPairs[201];
extern const uint64_t PowersOfTen[20];

// The number of bytes of the number in decimal: a minus sign, and digits
// counted from the count of bits.
[[gnu::always_inline]] inline size_t DecimalLength(int64_t value) {
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const int bits = 64 - std::countl_zero(magnitude | 1);
  const int guess = bits * 1233 >> 12;
  const int digits = std::max(1, guess + (magnitude >= PowersOfTen[guess] ? 1 : 0));
  return static_cast<size_t>(digits) + (value < 0 ? 1 : 0);
}

// The number in decimal, of `length` bytes (DecimalLength), put from the
// last digit back, two at a time.
[[gnu::always_inline]] inline char* PutDecimalOfLength(char* at, int64_t value, size_t length) {
  char* const end = at + length;
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *at = '-';
    magnitude = 0 - magnitude;
  }
  char* next = end;
  while (magnitude >= 100) {
    next -= 2;
    std::memcpy(next, DigitPairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    std::memcpy(next - 2, DigitPairs + 2 * magnitude, 2);
  } else {
    next[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

// The number in decimal: at most 20 bytes.
[[gnu::always_inline]] inline char* PutDecimal(char* at, int64_t value) {
  return PutDecimalOfLength(at, value, DecimalLength(value));
}

// Appends the number in decimal.
inline void PutNumber(ByteText& text, int64_t value) {
  char* const at = ReserveBytes(text, 24);
  text.size += static_cast<size_t>(PutDecimal(at, value) - at);
}

// The day of the last time put and its "YYYY-MM-DD " text: the rows of a
// table mostly fall on the day of the row before; each thread has its own.
// SetPutTimeDay makes it `day`'s.
struct LogTimeDay {
  int64_t day = INT64_MIN;
  char text[48] = {};
  size_t size = 0;
};
inline thread_local constinit LogTimeDay PutTimeDay;
void SetPutTimeDay(int64_t day);

// Puts the time as FormatLogTime shows it at `at`, where there is room for
// 48 bytes.
[[gnu::always_inline]] inline char* PutLogTimeAt(char* at, int64_t seconds) {
  const int64_t day = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  if (day != PutTimeDay.day) SetPutTimeDay(day);
  const uint32_t rest = static_cast<uint32_t>(seconds - day * 86400);
  const uint32_t minutes = rest / 60;
  CopyShort(at, PutTimeDay.text, PutTimeDay.size);
  at += PutTimeDay.size;
  std::memcpy(at, DigitPairs + 2 * (minutes / 60), 2);
  at[2] = ':';
  std::memcpy(at + 3, DigitPairs + 2 * (minutes % 60), 2);
  at[5] = ':';
  std::memcpy(at + 6, DigitPairs + 2 * (rest % 60), 2);
  return at + 8;
}

// Appends the time as FormatLogTime shows it.
void PutLogTime(ByteText& text, int64_t seconds);

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970-01-01 00:00:00 on the log's
// own clock, with no time zone; negative times lie before 1970.
std::string FormatLogTime(int64_t seconds);

// A line's bytes for a table: backslash, tab, CR and LF as \\, \t, \r and \n,
// every other byte below 0x20, 0x7F and every byte of 0x80 or more as \xHH,
// so that the text is plain ASCII (and valid UTF-8) whatever the log holds.
std::string EscapeLineText(std::string_view bytes);

// A line's bytes as the UTF-8 of a JSON string: each byte is the character
// U+0000-U+00FF of its value, so that the bytes can be had back exactly.
std::string ByteCharacters(std::string_view bytes);

// A text for a JSON string: the text itself when it is valid UTF-8 (a file
// name, a message that holds one), else ByteCharacters of it.
std::string JsonText(std::string_view text);

// The length of the well-formed UTF-8 character at `at` of `text` (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0.
size_t Utf8CharacterLength(std::string_view text, size_t at);

// "1 span", "2 spans": the count and the word for it.
std::string Plural(uint64_t count, std::string_view one, std::string_view many);

// JSON written straight into a byte buffer: ReserveBytes gives room, the
// writers put a record's pieces there (inspect/record_printer), and
// CommitBytes takes them.

// The JSON string of `utf8` (valid UTF-8): quotes, and backslash escapes for
// the quote, the backslash and bytes below 0x20; room for 6 bytes a byte and
// 2 more is enough.
char* PutJsonString(char* at, std::string_view utf8);

// What is written to standard output, collected and handed to the C library
// in large pieces (WriteOut, EndRow, CommitBytes and FinishOutput write it
// out).
extern ByteText StandardOutputBytes;

// Takes the bytes of `out` up to `end` as written; standard output's are
// written out once they fill a piece.
void CommitBytes(ByteText& out, const char* end);

// A table written row by row. TSV: a header row, then each row, cells
// separated by tabs. Text: columns two blanks apart, each as wide as its
// widest cell among the first TextWidthRows rows (which are held until
// then); a later cell that is wider takes the room it needs in its own row.
// The rows go to standard output, or where `out` says (a formatting thread's
// own bytes).
struct TableColumn {
  std::string_view header;
  bool alignLeft;  // text columns; numbers align right
};

constexpr size_t TextWidthRows = 1000;
constexpr size_t MaxTableColumns = 16;

// Where a cell's blanks go: none (TSV, and the last column when it aligns
// left), before it (aligned right) or after it.
enum class CellPad : uint8_t { None, Before, After };

struct TableWriter {
  OutputFormat format = OutputFormat::Text;
  std::vector<TableColumn> columns;
  size_t widths[MaxTableColumns] = {};
  CellPad pads[MaxTableColumns] = {};
  ByteText held;                         // text: the cells of the rows held for the widths
  std::vector<size_t> heldEnds;          // the cell ends of every held row, in one list
  ByteText heldAfter;                    // the after-lines of the held rows
  std::vector<size_t> afterEnds;         // where each held row's after-lines end
  ByteText* out = &StandardOutputBytes;  // where the rows go
  bool widthsSet = false;                // rows go straight to `out`
  size_t column = 0;                     // the next cell's column in a row written straight
  size_t rowStart = 0;                   // where that row begins in the output buffer
};

// Starts a table of at most MaxTableColumns columns; writes the TSV header
// row.
void StartTable(TableWriter& table, OutputFormat format, std::vector<TableColumn> columns);

// Puts `count` blanks at `at`, where there is room for 32 more.
[[gnu::always_inline]] inline void PutBlanks(char* at, size_t count) {
  static constexpr char Blanks[33] = "                                ";
  if (count <= 32) {
    std::memcpy(at, Blanks, 32);
  } else {
    std::memset(at, ' ', count);
  }
}

// A cell straight into the table's bytes, once the widths are set: its
// separator, then (StartDirectCell gives where) the cell, then EndDirectCell
// pads it in text to its column's width. A right-aligned cell is put after
// the blanks that PadBefore gives it.
[[gnu::always_inline]] inline char* StartDirectCell(TableWriter& table, size_t room) {
  const size_t c = table.column;
  if (c == 0) table.rowStart = table.out->size;
  char* at = ReserveBytes(*table.out, room + table.widths[c] + 72);
  if (c > 0) {
    if (table.format == OutputFormat::Tsv) {
      *at++ = '\t';
    } else {
      at[0] = at[1] = ' ';
      at += 2;
    }
  }
  return at;
}

[[gnu::always_inline]] inline char* PadBefore(TableWriter& table, char* at, size_t length) {
  const size_t width = table.widths[table.column];
  if (table.pads[table.column] != CellPad::Before || length >= width) return at;
  PutBlanks(at, width - length);
  return at + (width - length);
}

// Ends a cell that began at `start` and ends at `at`.
[[gnu::always_inline]] inline void EndDirectCell(TableWriter& table, char* start, char* at) {
  const size_t width = table.widths[table.column];
  const size_t length = static_cast<size_t>(at - start);
  if (table.pads[table.column] == CellPad::After && length < width) {
    PutBlanks(at, width - length);
    at += width - length;
  }
  table.column += 1;
  table.out->size = static_cast<size_t>(at - table.out->bytes.data());
}

// The cells of the rows held for the widths.
void HoldCell(TableWriter& table, std::string_view text);
void HoldNumberCell(TableWriter& table, int64_t value);
void HoldTimeCell(TableWriter& table, int64_t seconds);

// The cells of a row, in column order: text, a number, a time (in a column
// that aligns left), and a log line's text escaped by EscapeLineText.
[[gnu::always_inline]] inline void AddCell(TableWriter& table, std::string_view text) {
  if (!table.widthsSet) return HoldCell(table, text);
  char* at = StartDirectCell(table, text.size());
  at = PadBefore(table, at, text.size());
  if (text.size() <= 8) {
    for (size_t i = 0; i < text.size(); ++i) at[i] = text[i];
  } else {
    std::memcpy(at, text.data(), text.size());
  }
  EndDirectCell(table, at, at + text.size());
}

[[gnu::always_inline]] inline void AddNumberCell(TableWriter& table, int64_t value) {
  if (!table.widthsSet) return HoldNumberCell(table, value);
  const size_t length = DecimalLength(value);
  char* at = StartDirectCell(table, 24);
  at = PadBefore(table, at, length);
  EndDirectCell(table, at, PutDecimalOfLength(at, value, length));
}

[[gnu::always_inline]] inline void AddTimeCell(TableWriter& table, int64_t seconds) {
  if (!table.widthsSet) return HoldTimeCell(table, seconds);
  char* at = StartDirectCell(table, 48);
  EndDirectCell(table, at, PutLogTimeAt(at, seconds));
}

void AddLineCell(TableWriter& table, std::string_view bytes);

// Ends a row; in text, `after` (lines, each ended by a line end) follows it.
void EndRow(TableWriter& table, std::string_view after = {});

// Writes the rows still held.
void FinishTable(TableWriter& table);

// Appends to standard output.
void WriteOut(std::string_view text);

// Appends all of `bytes` to standard output, taking its room for a while
// rather than copying it; `bytes` is left empty, with room of its own again.
void WriteOutBytes(ByteText& bytes);

// Writes out what standard output still holds; a failure ends the program
// with status 2 and a message that names standard output.
void FinishOutput();

// Batches of rows formatted on worker threads while the main thread goes
// on: the main thread takes a slot (NextFormatSlot), fills the slot's batch
// of its own, and hands it over (SubmitFormatSlot); a worker runs `format`
// for the slot into the slot's bytes; each batch's bytes are written to
// standard output in the order the batches were handed over, when their slot
// is taken again or by FinishFormatPool. The slots are 0 to workers - 1,
// each on cache lines of its own, so that no two threads write to one.
struct alignas(64) FormatSlot {
  enum class State { Free, Queued, Done } state = State::Free;
  ByteText bytes;
  std::condition_variable changed;  // the state changed, or the pool stops
};

struct FormatPool {
  std::function<void(size_t slot, ByteText& out)> format;
  std::vector<FormatSlot> slots;
  std::vector<std::thread> workers;
  std::mutex lock;  // over every slot's state and `stopping`
  size_t next = 0;  // the count of batches handed over
  bool stopping = false;
};

// The number of workers for a pool: the processors this process may run on,
// less the main thread's, at most 8; 0 on one processor.
size_t FormatWorkerCount();

void StartFormatPool(FormatPool& pool, size_t workers,
                     std::function<void(size_t slot, ByteText& out)> format);
size_t NextFormatSlot(FormatPool& pool);
void SubmitFormatSlot(FormatPool& pool, size_t slot);
void FinishFormatPool(FormatPool& pool);
