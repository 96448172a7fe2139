// brel-inspect's output.
#include "inspect/output.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "inspect/calendar_date.h"
#include "inspect/end_report.h"
#include "platform/platform.h"

namespace {

// The errno of the first write to standard output that failed, or 0.
int outputError = 0;

ByteText& outputBuffer = StandardOutputBytes;
// A threshold, not a cap: 262144 bytes, compared only after an append or at a row's end, so a
// piece can be larger.
constexpr size_t OutputPieceSize = 1 << 18;

// Hands `bytes` to the C library's standard output.
void WritePiece(const ByteText& bytes) {
  if (bytes.size == 0) return;
  // A count below the size means the write failed. Only the first failure is kept, and EIO stands
  // in when errno is 0, because 0 in outputError means no error.
  if (std::fwrite(bytes.bytes.data(), 1, bytes.size, stdout) < bytes.size && outputError == 0) {
    outputError = errno != 0 ? errno : EIO;
  }
}

// Once the output is larger than one piece, a thread of its own writes each
// full piece while the next is being made, so that the copy into the file or
// pipe overlaps the formatting. Its state, under `writerLock`:
std::mutex writerLock;
std::condition_variable writerChanged;
ByteText writerPiece;         // the piece being written, or waiting to be
bool writerPending = false;   // writerPiece waits or is being written
bool writerStopping = false;  // FinishOutput wants the thread to end
std::thread writerThread;     // started with the first full piece

// The writer thread: writes each piece handed to it, until FinishOutput
// stops it.
void WritePieces() {
  std::unique_lock<std::mutex> hold(writerLock);
  while (true) {
    writerChanged.wait(hold, [] { return writerPending || writerStopping; });
    // Tests writerPending alone, so a piece handed over just before writerStopping is set is still
    // written before the thread ends.
    if (!writerPending) return;
    // The lock is let go for the slow write, so that the main thread can go on filling
    // outputBuffer. writerPending stays true meanwhile, which keeps FlushOutputBuffer from
    // touching writerPiece.
    hold.unlock();
    WritePiece(writerPiece);
    hold.lock();
    writerPending = false;
    writerChanged.notify_all();
  }
}

// Hands the output buffer's bytes to the writer thread, once it has written
// the piece before, and takes that piece's room for the next.
void FlushOutputBuffer() {
  std::unique_lock<std::mutex> hold(writerLock);
  // A joinable thread also marks that the output has outgrown one piece: FinishOutput tests it to
  // choose between stopping the thread and writing the small output itself.
  if (!writerThread.joinable()) writerThread = std::thread(WritePieces);
  writerChanged.wait(hold, [] { return !writerPending; });
  // No bytes are copied: the two allocations change places. Pointers into outputBuffer from before
  // the call must not be used after it.
  std::swap(writerPiece, outputBuffer);
  outputBuffer.size = 0;
  writerPending = true;
  writerChanged.notify_all();
}

// True when `text` is valid UTF-8.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8CharacterLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Writes a text row of `cells` (each ending at its `ends`, from `begin`;
// `cellRoom` bytes may be read there) padded to the widths, without trailing
// blanks, then `after`, straight into the output buffer.
void WriteTextRow(TableWriter& table, const char* cells, size_t cellRoom, const size_t* ends,
                  size_t begin, std::string_view after) {
  const size_t columns = table.columns.size();
  // An upper bound for the row: with columns 5 and 3 wide and no after-lines it is 1 + 7 + 5 = 13,
  // which counts one separator too many.
  size_t total = after.size() + 1;
  for (size_t c = 0, start = begin; c < columns; start = ends[c++]) {
    table.widths[c] = std::max(table.widths[c], ends[c] - start);
    total += table.widths[c] + 2;
  }
  // Room for the moves of CopyShort and the blanks past each piece's end.
  char* const first = ReserveBytes(outputBuffer, total + 64);
  char* at = first;
  for (size_t c = 0, start = begin; c < columns; start = ends[c++]) {
    const size_t length = ends[c] - start;
    const size_t pad = table.widths[c] - length;
    if (c > 0) {
      at[0] = at[1] = ' ';
      at += 2;
    }
    if (!table.columns[c].alignLeft) {
      // At least 32 blanks are put, even for a pad of 0; the next piece overwrites the surplus, or
      // it stays beyond the row's counted size.
      PutBlanks(at, pad);
      at += pad;
    }
    // CopyShort may read 32 bytes whatever the length, so a cell near the end of the readable
    // bytes goes by memcpy: with cellRoom 40, a cell at 8 may use CopyShort, one at 9 may not.
    if (length <= 32 && start + 32 <= cellRoom) {
      CopyShort(at, cells + start, length);
    } else {
      std::memcpy(at, cells + start, length);
    }
    at += length;
    if (table.columns[c].alignLeft) {
      PutBlanks(at, pad);
      at += pad;
    }
  }
  while (at > first && at[-1] == ' ') --at;
  *at++ = '\n';
  if (!after.empty()) std::memcpy(at, after.data(), after.size());
  at += after.size();
  outputBuffer.size += static_cast<size_t>(at - first);
  if (outputBuffer.size >= OutputPieceSize) FlushOutputBuffer();
}

// Sets the widths from the held rows, and writes the header and them.
void WriteHeldRows(TableWriter& table) {
  const size_t columns = table.columns.size();
  const size_t rows = table.afterEnds.size();
  for (size_t r = 0; r < rows; ++r) {
    // heldEnds is one flat list, so a row starts where the last cell of the row before ended: with
    // 3 columns, row 2 starts at heldEnds[5].
    size_t start = r == 0 ? 0 : table.heldEnds[r * columns - 1];
    for (size_t c = 0; c < columns; ++c) {
      const size_t end = table.heldEnds[r * columns + c];
      table.widths[c] = std::max(table.widths[c], end - start);
      start = end;
    }
  }
  // From here on cells go straight to the table's bytes, and FinishTable has nothing left to
  // write.
  table.widthsSet = true;
  ByteText header;
  std::vector<size_t> headerEnds;
  for (const TableColumn& column : table.columns) {
    PutBytes(header, column.header);
    headerEnds.push_back(header.size);
  }
  WriteTextRow(table, header.bytes.data(), header.size, headerEnds.data(), 0, {});
  const std::string_view after = BytesOf(table.heldAfter);
  for (size_t r = 0; r < rows; ++r) {
    const size_t afterStart = r == 0 ? 0 : table.afterEnds[r - 1];
    // The room passed is the vector's whole size, not just its used bytes: the rest is readable
    // too, so CopyShort serves more of the last cells.
    WriteTextRow(table, table.held.bytes.data(), table.held.bytes.size(),
                 table.heldEnds.data() + r * columns, r == 0 ? 0 : table.heldEnds[r * columns - 1],
                 after.substr(afterStart, table.afterEnds[r] - afterStart));
  }
  table.held = {};
  table.heldEnds = {};
  table.heldAfter = {};
  table.afterEnds = {};
}

}  // namespace

ByteText StandardOutputBytes;

// The two digits of n start at index 2 * n: 37 is at 74 and 75. The 201st byte is the terminating
// null.
const char DigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// DecimalLength estimates an index here from the bit count and corrects it by one comparison: 999
// and 1000 both have 10 bits, giving index 3, and only 1000 reaches PowersOfTen[3], so they get 3
// and 4 digits. 64 bits give index 19, the last entry.
const uint64_t PowersOfTen[20] = {1,
                                  10,
                                  100,
                                  1000,
                                  10000,
                                  100000,
                                  1000000,
                                  10000000,
                                  100000000,
                                  1000000000,
                                  10000000000,
                                  100000000000,
                                  1000000000000,
                                  10000000000000,
                                  100000000000000,
                                  1000000000000000,
                                  10000000000000000,
                                  100000000000000000,
                                  1000000000000000000,
                                  10000000000000000000u};

// The text keeps its closing blank, so PutLogTimeAt can put the clock time right behind it.
// PutTimeDay is thread-local, so formatting threads need no lock here.
void SetPutTimeDay(int64_t day) {
  const CalendarDate date = CalendarDateOfDay(day);
  PutTimeDay.size = static_cast<size_t>(std::snprintf(
      PutTimeDay.text, sizeof PutTimeDay.text, "%04d-%02d-%02d ", date.year, date.month, date.day));
  PutTimeDay.day = day;
}

void PutLogTime(ByteText& text, int64_t seconds) {
  char* const at = ReserveBytes(text, 48);
  text.size += static_cast<size_t>(PutLogTimeAt(at, seconds) - at);
}

// Days are rounded down, not toward zero: -1 second gives day -1 with 86399 seconds left, shown as
// 1969-12-31 23:59:59.
std::string FormatLogTime(int64_t seconds) {
  char text[48];
  return std::string(text, PutLogTimeAt(text, seconds));
}

// The backslash is doubled so that the escapes stay unambiguous: a tab gives \t, while a backslash
// followed by the letter t gives \\t.
std::string EscapeLineText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // A plain char may be signed, and a byte of 0x80 or more would then compare as below 0x20.
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out;
}
std::string ByteCharacters(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // Two-byte UTF-8 from the top two and the low six bits: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | byte >> 6);
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}
// One malformed byte switches the whole text to ByteCharacters, so its well-formed multibyte
// characters are then also spelled out byte by byte.
std::string JsonText(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : ByteCharacters(text);
}

// `at` must lie inside the text: the lead byte is read before any length check.
size_t Utf8CharacterLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second-byte ranges refuse overlong forms after 0xE0 and 0xF0, surrogates after
    // 0xED, and values past U+10FFFF after 0xF4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first, so that a character cut off by the end of the text gives 0
  // without a read past it.
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

char* PutJsonString(char* at, std::string_view utf8) {
  static constexpr char Hex[] = "0123456789abcdef";
  *at++ = '"';
  for (char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *at++ = '\\';
      *at++ = c;
    } else if (byte < 0x20) {
      at = PutText(at, "\\u00");
      *at++ = Hex[byte >> 4];
      *at++ = Hex[byte & 15];
    } else {
      *at++ = c;
    }
  }
  *at++ = '"';
  return at;
}

// `end` must point into the current allocation of `out`; any growth after the ReserveBytes call
// that gave the pointer makes it stale.
void CommitBytes(ByteText& out, const char* end) {
  out.size = static_cast<size_t>(end - out.bytes.data());
  if (&out == &outputBuffer && outputBuffer.size >= OutputPieceSize) FlushOutputBuffer();
}

void GrowBytes(ByteText& text, size_t more) {
  // Doubling keeps repeated appends cheap, and the second term covers a large request or an empty
  // buffer: 24 bytes into an empty one give 4120. Resizing can move the bytes, so earlier pointers
  // into them end here.
  text.bytes.resize(std::max(2 * text.bytes.size(), text.size + more + 4096));
}

void StartTable(TableWriter& table, OutputFormat format, std::vector<TableColumn> columns) {
  // Everything is reset, `out` included, so a table that writes elsewhere must have `out` set
  // after this call. The width and pad arrays are fixed, hence the limit on columns.
  table = {};
  table.format = format;
  table.columns = std::move(columns);
  for (size_t c = 0; c < table.columns.size(); ++c) {
    table.widths[c] = table.columns[c].header.size();
    // The last column's blanks would only be taken off again at the row's
    // end.
    table.pads[c] = format == OutputFormat::Tsv    ? CellPad::None
                    : !table.columns[c].alignLeft  ? CellPad::Before
                    : c + 1 < table.columns.size() ? CellPad::After
                                                   : CellPad::None;
  }
  // Only text output holds rows back; the other formats write directly from the first cell.
  table.widthsSet = format != OutputFormat::Text;
  if (format == OutputFormat::Tsv) {
    for (size_t c = 0; c < table.columns.size(); ++c) {
      if (c > 0) WriteOut("\t");
      WriteOut(table.columns[c].header);
    }
    WriteOut("\n");
  }
}

void HoldCell(TableWriter& table, std::string_view text) {
  PutBytes(table.held, text);
  // Stores the running end, not the cell's length, which is what WriteHeldRows subtracts to get
  // widths.
  table.heldEnds.push_back(table.held.size);
}

void HoldNumberCell(TableWriter& table, int64_t value) {
  PutNumber(table.held, value);
  table.heldEnds.push_back(table.held.size);
}

void HoldTimeCell(TableWriter& table, int64_t seconds) {
  PutLogTime(table.held, seconds);
  table.heldEnds.push_back(table.held.size);
}

// Escaping keeps a tab or line end in the log from splitting the cell or the row.
void AddLineCell(TableWriter& table, std::string_view bytes) {
  AddCell(table, EscapeLineText(bytes));
}

void EndRow(TableWriter& table, std::string_view after) {
  if (table.widthsSet) {
    // The row is in its bytes already: its trailing blanks go, and its line
    // end and after-lines follow.
    ByteText& out = *table.out;
    if (table.format == OutputFormat::Text) {
      const char* data = out.bytes.data();
      while (out.size > table.rowStart && data[out.size - 1] == ' ') --out.size;
    }
    PutByte(out, '\n');
    // After-lines appear in text only; TSV drops them to keep one line a row.
    if (table.format == OutputFormat::Text) PutBytes(out, after);
    table.column = 0;
    // Only standard output is flushed, and only at a row's end, because a flush in mid-row would
    // leave rowStart pointing into a buffer already handed over.
    if (&out == &outputBuffer && outputBuffer.size >= OutputPieceSize) FlushOutputBuffer();
    return;
  }
  PutBytes(table.heldAfter, after);
  // An entry is added even when `after` is empty, since the number of entries is the count of held
  // rows.
  table.afterEnds.push_back(table.heldAfter.size);
  if (table.afterEnds.size() == TextWidthRows) WriteHeldRows(table);
}

void FinishTable(TableWriter& table) {
  // Reached with fewer than TextWidthRows rows; a text table without rows still gets its header.
  if (!table.widthsSet) WriteHeldRows(table);
}

void WriteOut(std::string_view text) {
  PutBytes(outputBuffer, text);
  if (outputBuffer.size >= OutputPieceSize) FlushOutputBuffer();
}

void WriteOutBytes(ByteText& bytes) {
  if (bytes.size < OutputPieceSize) {
    WriteOut(BytesOf(bytes));
    bytes.size = 0;
    return;
  }
  // What the buffer holds goes first; then `bytes` is the next piece.
  if (outputBuffer.size > 0) FlushOutputBuffer();
  // The first swap makes `bytes` the piece to flush; the second gives it the room the flush got
  // back and returns outputBuffer's own.
  std::swap(outputBuffer, bytes);
  FlushOutputBuffer();
  std::swap(outputBuffer, bytes);
  bytes.size = 0;
}

void FinishOutput() {
  if (writerThread.joinable()) {
    // Hands over the remainder, even an empty one, which WritePiece skips. It must precede
    // writerStopping, or the thread could end with this piece unwritten.
    FlushOutputBuffer();
    {
      std::lock_guard<std::mutex> hold(writerLock);
      writerStopping = true;
    }
    writerChanged.notify_all();
    // Joining first also makes outputError final before it is read below.
    writerThread.join();
    writerStopping = false;
  } else {
    WritePiece(outputBuffer);
  }
  outputBuffer.size = 0;
  if (std::fflush(stdout) != 0 && outputError == 0) outputError = errno != 0 ? errno : EIO;
  if (outputError != 0) EndWithTrouble("standard output", std::strerror(outputError));
}

size_t FormatWorkerCount() {
  // The cap holds from 9 processors up: 4 give 3 workers, 12 give 8.
  return std::min<size_t>(UsableProcessorCount() - 1, 8);
}

namespace {

// A formatting thread of `pool`: formats its slot's batch each time one is
// queued there, until the pool stops.
void RunFormatWorker(FormatPool& pool, size_t slot) {
  std::unique_lock<std::mutex> hold(pool.lock);
  while (true) {
    pool.slots[slot].changed.wait(
        hold, [&] { return pool.slots[slot].state == FormatSlot::State::Queued || pool.stopping; });
    // A queued batch wins over stopping, so the worker ends only when its slot has nothing to
    // format.
    if (pool.slots[slot].state != FormatSlot::State::Queued) return;
    // Formatting runs without the lock, so workers format side by side; while the slot is Queued
    // its bytes are this worker's.
    hold.unlock();
    pool.format(slot, pool.slots[slot].bytes);
    hold.lock();
    pool.slots[slot].state = FormatSlot::State::Done;
    pool.slots[slot].changed.notify_all();
  }
}

// Waits until `slot`'s batch is formatted, and writes its bytes out.
void WriteFormatSlot(FormatPool& pool, size_t slot) {
  // A slot that is Free, never used or already written, passes straight through and writes
  // nothing.
  FormatSlot& s = pool.slots[slot];
  {
    std::unique_lock<std::mutex> hold(pool.lock);
    s.changed.wait(hold, [&] { return s.state != FormatSlot::State::Queued; });
  }
  if (s.state == FormatSlot::State::Done) {
    WriteOutBytes(s.bytes);
    s.state = FormatSlot::State::Free;
  }
}

}  // namespace

void StartFormatPool(FormatPool& pool, size_t workers,
                     std::function<void(size_t slot, ByteText& out)> format) {
  pool.format = std::move(format);
  // The slots are in place before any worker starts and are not resized later. Workers hold a
  // reference to the pool, so it must not move until FinishFormatPool.
  pool.slots = std::vector<FormatSlot>(workers);
  for (size_t slot = 0; slot < workers; ++slot) {
    pool.workers.emplace_back(RunFormatWorker, std::ref(pool), slot);
  }
}

size_t NextFormatSlot(FormatPool& pool) {
  // Slots are taken in turn, which gives the output its order: with 3 slots, batch 3 reuses slot 0
  // once batch 0 is written. A slow batch therefore holds up the caller here. The pool needs at
  // least one slot.
  const size_t slot = pool.next % pool.slots.size();
  WriteFormatSlot(pool, slot);
  return slot;
}

void SubmitFormatSlot(FormatPool& pool, size_t slot) {
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    // The slot's batch must be complete by now, since the worker may start on it as soon as the
    // lock is released.
    pool.slots[slot].state = FormatSlot::State::Queued;
  }
  pool.next += 1;
  pool.slots[slot].changed.notify_all();
}

void FinishFormatPool(FormatPool& pool) {
  for (size_t k = 0; k < pool.slots.size(); ++k) {
    // Begins with the oldest batch: after 5 batches in 3 slots, `next` is 5 and slots 2, 0 and 1
    // hold batches 2, 3 and 4.
    WriteFormatSlot(pool, (pool.next + k) % pool.slots.size());
  }
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.stopping = true;
  }
  for (FormatSlot& slot : pool.slots) slot.changed.notify_all();
  for (std::thread& worker : pool.workers) worker.join();
  pool.workers.clear();
}
