// The records of brel-inspect's subcommands in its three formats: a record
// type's fields are declared once (each field's name is its JSON key and its
// table header), and one printer writes them as an aligned table for people,
// as TSV or as a JSON document of one record a line. A long run of records
// is formatted in batches on worker threads inside the printer, while the
// caller goes on finding the next ones; the output is the same bytes as on
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "inspect/output.h"

// What a field holds, and so how each format writes it.
enum class FieldKind : uint8_t {
  Index,       // the record's index, its first field: a number
  Number,      // a number, aligned right
  TimeSpan,    // a start time and a duration: the columns or keys start,
               // duration and end (the field's own name is not shown)
  Flag,        // "yes" or "no" in a table, true or false in JSON
  NumberList,  // numbers: "1,2" in a table ("-" for none), an array in JSON
  Line,        // a log line's bytes: escaped in a TSV column, under the row
               // in text, as byte characters in a JSON string
};

// A record type holds at most this many lines.
constexpr size_t MaxLineFields = 2;

struct RecordField {
  std::string_view name;
  FieldKind kind;
  std::string_view label = {};  // Line: what leads the line under a text row
};

// One field's value: `number` (an index, a number, a flag as 0 or 1, a time
// span's start) with `duration` for a time span; `list` and `count` for a
// list, `text` and `count` for a line's bytes. Lists and lines are copied
// when the record is printed: they need last only until then.
// Plain data with no initialisers of its own, so that a batch copies values
// as bytes.
struct FieldValue {
  int64_t number;
  int32_t duration;
  uint32_t count;
  const int32_t* list;
  const char* text;
};

// A number's value, a time span's, a list's.
inline FieldValue NumberValue(int64_t number) {
  return {number, 0, 0, nullptr, nullptr};
}

inline FieldValue TimeSpanValue(int64_t start, int32_t duration) {
  return {start, duration, 0, nullptr, nullptr};
}

inline FieldValue ListValue(const int32_t* list, size_t count) {
  return {0, 0, static_cast<uint32_t>(count), list, nullptr};
}

// A line's value.
inline FieldValue LineValue(std::string_view bytes) {
  return {0, 0, static_cast<uint32_t>(bytes.size()), nullptr, bytes.data()};
}

// A JSON key as a record puts it, `,"name":`, kept where a fixed-size copy
// may read past its end.
struct JsonKey {
  char text[64];
  size_t size;
};

// The records still to be formatted on a worker, in their fields' order,
// with the lists' numbers and the lines' bytes they point into.
struct RecordBatch {
  std::vector<FieldValue> values;  // room for a full batch, `used` of them filled
  size_t used = 0;
  std::vector<int32_t> numbers;
  ByteText bytes;
};

// What a formatting thread works on, on cache lines of its own: its batch,
// its table (whose rows go to its slot's bytes) and room for a list's text.
struct alignas(64) RecordWorker {
  RecordBatch batch;
  TableWriter table;
  ByteText listText;
};

struct RecordPrinter {
  OutputFormat format = OutputFormat::Text;
  std::vector<RecordField> fields;
  std::vector<JsonKey> keys;     // each field's key; a time span's three
  std::vector<size_t> indirect;  // the fields whose values point elsewhere
  size_t jsonRoom = 0;           // room for a JSON record but its lists and lines
  size_t batchValues = 0;        // the values of a full batch
  TableWriter table;
  ByteText listText;  // room for a list's text on this thread
  uint64_t printed = 0;
  // The pool, once the first batch's worth of records is written here (and
  // a text table's widths are set from them).
  size_t workerCount = 0;
  std::vector<RecordWorker> workers;
  FormatPool pool;
  bool pooled = false;
  size_t slot = 0;
};

// Starts printing records of `fields` in `format` on standard output: the
// JSON document's opening, or the table with its TSV header row. With
// `pooled`, records after the first batch are formatted on worker threads
// where the process may run on more than one processor.
void StartRecords(RecordPrinter& printer, OutputFormat format, std::vector<RecordField> fields,
                  bool pooled);

// The steps of PrintRecord: a record formatted on this thread; a record's
// lists and lines copied into the batch that holds its values (`copy`), each
// then an offset into the batch's numbers or bytes, in `number`, until the
// worker points it there; a full batch handed to the workers.
void PrintRecordHere(RecordPrinter& printer, const FieldValue* values);
void CopyIntoBatch(RecordPrinter& printer, FieldValue* copy);
void HandOverBatch(RecordPrinter& printer);

// Prints one record: `values` holds one value per field, in order (Count is
// the number of fields StartRecords was given). Inline,
// so that a record's values go into a batch in moves of a size known here.
template <size_t Count>
inline void PrintRecord(RecordPrinter& printer, const FieldValue (&values)[Count]) {
  if (!printer.pooled) return PrintRecordHere(printer, values);
  RecordBatch& batch = printer.workers[printer.slot].batch;
  FieldValue* copy = batch.values.data() + batch.used;
  for (size_t f = 0; f < Count; ++f) copy[f] = values[f];
  batch.used += Count;
  ++printer.printed;
  if (!printer.indirect.empty()) CopyIntoBatch(printer, copy);
  if (batch.used == printer.batchValues) HandOverBatch(printer);
}

// Writes what the workers still hold, then ends the records: the JSON
// document with the members of `after` last, or the table's held rows. No
// more records may be printed.
void FinishRecords(RecordPrinter& printer,
                   const nlohmann::ordered_json& after = nlohmann::ordered_json::object());
