// The printer of brel-inspect's records.
#include "inspect/record_printer.h"

#include <cstring>
#include <string>
#include <utility>

#include "history/history_match.h"
#include "history/history_record.h"

namespace {

// Records formatted on this thread before the rest go to the workers, and a
// worker's batch: enough to set a text table's widths (TextWidthRows), and
// enough that handing a batch over costs little beside formatting it.
constexpr size_t BatchRecords = 4096;

constexpr TableColumn TimeSpanColumns[] = {{"start", true}, {"duration", false}, {"end", true}};

// The table's columns of `fields`: a time span's three, and a line's in TSV
// alone (text writes lines under their row).
std::vector<TableColumn> ColumnsOf(const std::vector<RecordField>& fields, OutputFormat format) {
  std::vector<TableColumn> columns;
  for (const RecordField& field : fields) {
    switch (field.kind) {
      case FieldKind::Index:
      case FieldKind::Number:
        columns.push_back({field.name, false});
        break;
      case FieldKind::TimeSpan:
        columns.insert(columns.end(), std::begin(TimeSpanColumns), std::end(TimeSpanColumns));
        break;
      case FieldKind::Flag:
      case FieldKind::NumberList:
        columns.push_back({field.name, true});
        break;
      case FieldKind::Line:
        if (format == OutputFormat::Tsv) columns.push_back({field.name, true});
        break;
    }
  }
  return columns;
}

// The key `,"name":` at `at`, copied in moves of a fixed size.
[[gnu::always_inline]] inline char* PutKey(char* at, const JsonKey& key) {
  CopyShort(at, key.text, key.size);
  return at + key.size;
}

// One record as a JSON object into `out`, a comma and a line end first
// unless it is the document's first.
void FormatJsonRecord(const RecordPrinter& printer, ByteText& out, bool first,
                      const FieldValue* values) {
  const std::vector<RecordField>& fields = printer.fields;
  // A line's bytes as the characters of their values, and the room for all.
  std::string lines[MaxLineFields];
  size_t room = printer.jsonRoom;
  size_t line = 0;
  for (size_t f : printer.indirect) {
    if (fields[f].kind == FieldKind::NumberList) {
      room += 12 * values[f].count;
    } else {
      lines[line] = ByteCharacters({values[f].text, values[f].count});
      room += 6 * lines[line++].size();
    }
  }
  char* at = ReserveBytes(out, room + 32);
  at = PutText(at, first ? "\n{" : ",\n{");
  // The first key, without its comma.
  at = PutDecimal(PutText(at, std::string_view(printer.keys[0].text + 1, printer.keys[0].size - 1)),
                  values[0].number);
  const JsonKey* key = printer.keys.data() + 1;
  line = 0;
  for (size_t f = 1; f < fields.size(); ++f) {
    const FieldValue& value = values[f];
    switch (fields[f].kind) {
      case FieldKind::Index:
      case FieldKind::Number:
        at = PutDecimal(PutKey(at, *key++), value.number);
        break;
      case FieldKind::TimeSpan: {
        const EpochSeconds start = static_cast<EpochSeconds>(value.number);
        at = PutDecimal(PutKey(at, *key++), start);
        at = PutDecimal(PutKey(at, *key++), value.duration);
        at = PutDecimal(PutKey(at, *key++), WrappingSum(start, value.duration));
        break;
      }
      case FieldKind::Flag:
        at = PutText(PutKey(at, *key++), value.number != 0 ? "true" : "false");
        break;
      case FieldKind::NumberList:
        at = PutKey(at, *key++);
        *at++ = '[';
        for (size_t i = 0; i < value.count; ++i) {
          if (i > 0) *at++ = ',';
          at = PutDecimal(at, value.list[i]);
        }
        *at++ = ']';
        break;
      case FieldKind::Line:
        at = PutJsonString(PutKey(at, *key++), lines[line++]);
        break;
    }
  }
  *at++ = '}';
  CommitBytes(out, at);
}

// One record as a row of `table`, whose rows go to its output; `listText`
// is room for a list's text.
void FormatTableRow(const RecordPrinter& printer, TableWriter& table, ByteText& listText,
                    const FieldValue* values) {
  const std::vector<RecordField>& fields = printer.fields;
  std::string under;
  for (size_t f = 0; f < fields.size(); ++f) {
    const FieldValue& value = values[f];
    switch (fields[f].kind) {
      case FieldKind::Index:
      case FieldKind::Number:
        AddNumberCell(table, value.number);
        break;
      case FieldKind::TimeSpan: {
        const EpochSeconds start = static_cast<EpochSeconds>(value.number);
        AddTimeCell(table, start);
        AddNumberCell(table, value.duration);
        AddTimeCell(table, WrappingSum(start, value.duration));
        break;
      }
      case FieldKind::Flag:
        AddCell(table, value.number != 0 ? "yes" : "no");
        break;
      case FieldKind::NumberList:
        listText.size = 0;
        for (size_t i = 0; i < value.count; ++i) {
          if (i > 0) PutByte(listText, ',');
          PutNumber(listText, value.list[i]);
        }
        AddCell(table, value.count == 0 ? "-" : BytesOf(listText));
        break;
      case FieldKind::Line:
        if (table.format == OutputFormat::Tsv) {
          AddLineCell(table, {value.text, value.count});
        } else {
          under += "    ";
          under += fields[f].label;
          under += EscapeLineText({value.text, value.count});
          under += '\n';
        }
        break;
    }
  }
  EndRow(table, under);
}

// One record in the printer's format: into `out` as JSON, or as a row of
// `table`.
void FormatRecord(const RecordPrinter& printer, TableWriter& table, ByteText& out,
                  ByteText& listText, bool first, const FieldValue* values) {
  if (printer.format == OutputFormat::Json) {
    FormatJsonRecord(printer, out, first, values);
  } else {
    FormatTableRow(printer, table, listText, values);
  }
}

// Empties a batch for the next, with room for `values` values.
void ClearBatch(RecordBatch& batch, size_t values) {
  batch.values.resize(values);
  batch.used = 0;
  batch.numbers.clear();
  batch.bytes.size = 0;
}

// Formats a worker's batch into `out`.
void FormatBatch(const RecordPrinter& printer, RecordWorker& worker, ByteText& out) {
  const size_t count = printer.fields.size();
  RecordBatch& batch = worker.batch;
  worker.table.out = &out;
  for (size_t at = 0; at < batch.used; at += count) {
    FieldValue* values = batch.values.data() + at;
    for (size_t f : printer.indirect) {
      const size_t offset = static_cast<size_t>(values[f].number);
      if (printer.fields[f].kind == FieldKind::NumberList) {
        values[f].list = batch.numbers.data() + offset;
      } else {
        values[f].text = batch.bytes.bytes.data() + offset;
      }
    }
    FormatRecord(printer, worker.table, out, worker.listText, false, values);
  }
}

// Closes a JSON document {"records": [...], ...} after its last record, with
// the members of `after` last.
void FinishJsonRecords(const nlohmann::ordered_json& after) {
  WriteOut("]");
  for (const auto& member : after.items()) {
    WriteOut(",");
    WriteOut(nlohmann::ordered_json(member.key()).dump());
    WriteOut(":");
    WriteOut(member.value().dump());
  }
  WriteOut("}\n");
}

// The JSON key of `name`.
JsonKey KeyOf(std::string_view name) {
  JsonKey key = {};
  const std::string text = ",\"" + std::string(name) + "\":";
  std::memcpy(key.text, text.data(), text.size());
  key.size = text.size();
  return key;
}

// Starts the workers, each with a copy of the table as this thread has it
// (its widths set), and takes the first slot to fill.
void StartPool(RecordPrinter& printer) {
  printer.workers.resize(printer.workerCount);
  for (RecordWorker& worker : printer.workers) worker.table = printer.table;
  StartFormatPool(printer.pool, printer.workerCount, [&printer](size_t s, ByteText& out) {
    FormatBatch(printer, printer.workers[s], out);
  });
  printer.pooled = true;
  printer.slot = NextFormatSlot(printer.pool);
  ClearBatch(printer.workers[printer.slot].batch, printer.batchValues);
}

}  // namespace

void StartRecords(RecordPrinter& printer, OutputFormat format, std::vector<RecordField> fields,
                  bool pooled) {
  printer.format = format;
  printer.fields = std::move(fields);
  for (size_t f = 0; f < printer.fields.size(); ++f) {
    const RecordField& field = printer.fields[f];
    if (field.kind == FieldKind::TimeSpan) {
      for (const TableColumn& column : TimeSpanColumns)
        printer.keys.push_back(KeyOf(column.header));
    } else {
      printer.keys.push_back(KeyOf(field.name));
    }
    if (field.kind == FieldKind::NumberList || field.kind == FieldKind::Line) {
      printer.indirect.push_back(f);
    }
  }
  // Each key, a number or a boolean after it, and the 32 bytes a key's copy
  // may touch past its end.
  printer.jsonRoom = 64;
  for (const JsonKey& key : printer.keys) printer.jsonRoom += key.size + 24;
  printer.batchValues = BatchRecords * printer.fields.size();
  printer.workerCount = pooled ? FormatWorkerCount() : 0;
  if (format == OutputFormat::Json) {
    WriteOut("{\"records\":[");
  } else {
    StartTable(printer.table, format, ColumnsOf(printer.fields, format));
  }
}

void PrintRecordHere(RecordPrinter& printer, const FieldValue* values) {
  FormatRecord(printer, printer.table, StandardOutputBytes, printer.listText, printer.printed == 0,
               values);
  ++printer.printed;
  if (printer.workerCount > 0 && printer.printed >= BatchRecords &&
      (printer.format == OutputFormat::Json || printer.table.widthsSet)) {
    StartPool(printer);
  }
}

void CopyIntoBatch(RecordPrinter& printer, FieldValue* copy) {
  RecordBatch& batch = printer.workers[printer.slot].batch;
  for (size_t f : printer.indirect) {
    FieldValue& value = copy[f];
    if (printer.fields[f].kind == FieldKind::NumberList) {
      value.number = static_cast<int64_t>(batch.numbers.size());
      for (uint32_t i = 0; i < value.count; ++i) batch.numbers.push_back(value.list[i]);
    } else {
      value.number = static_cast<int64_t>(batch.bytes.size);
      PutBytes(batch.bytes, {value.text, value.count});
    }
  }
}

void HandOverBatch(RecordPrinter& printer) {
  SubmitFormatSlot(printer.pool, printer.slot);
  printer.slot = NextFormatSlot(printer.pool);
  ClearBatch(printer.workers[printer.slot].batch, printer.batchValues);
}

void FinishRecords(RecordPrinter& printer, const nlohmann::ordered_json& after) {
  if (printer.pooled) {
    if (printer.workers[printer.slot].batch.used > 0) {
      SubmitFormatSlot(printer.pool, printer.slot);
    }
    FinishFormatPool(printer.pool);
    printer.pooled = false;
  }
  if (printer.format == OutputFormat::Json) {
    FinishJsonRecords(after);
  } else {
    FinishTable(printer.table);
  }
}
