// A history file read for brel-inspect, in the history phase's chunks.
#include "inspect/history_file.h"

#include "history/history_phase.h"
#include "history/history_record.h"
#include "platform/end_path.h"

namespace {

// Names the reader's file for the report of a failure in the next step:
// brel-inspect reads two history files in turn.
void NameFile(const HistoryReader& reader) {
  CurrentFileName = reader.name;
}

}  // namespace

void OpenHistoryReader(HistoryReader& reader, const std::string& name) {
  reader.name = name;
  reader.chunk = static_cast<uint8_t*>(GetMemoryBlock(HistoryChunkSize));
  NameFile(reader);
  BindFile(reader.file, name);
  OpenShared(reader.file);
}

void CheckHistoryReaderSignature(HistoryReader& reader) {
  NameFile(reader);
  CheckHistorySignature(reader.file);
}

size_t ReadHistoryHead(HistoryReader& reader, uint8_t (&head)[2]) {
  NameFile(reader);
  return ReadBlock(reader.file, head, sizeof head);
}

// Chunks are read whole, so every chunk but the last is full and starts at a
// record boundary; only the last one can end in a partial record.
const uint8_t* NextHistoryRecord(HistoryReader& reader) {
  if (reader.next + HistoryRecordSize > reader.held) {
    if (reader.ended) return nullptr;
    NameFile(reader);
    reader.held = ReadBlock(reader.file, reader.chunk, HistoryChunkSize);
    reader.next = 0;
    reader.ended = reader.held < HistoryChunkSize;
    if (reader.held < HistoryRecordSize) return nullptr;
  }
  const uint8_t* record = reader.chunk + reader.next;
  reader.next += HistoryRecordSize;
  return record;
}

const uint8_t* HistoryTrailingBytes(const HistoryReader& reader, size_t& count) {
  count = reader.held - reader.next;
  return reader.chunk + reader.next;
}

void CloseHistoryReader(HistoryReader& reader) {
  NameFile(reader);
  CloseFile(reader.file);
  ReleaseMemoryBlock(reader.chunk);
  reader.chunk = nullptr;
}

HistoryFields ReadHistoryFields(const uint8_t* record) {
  return {HistoryStartTime(record, 0), HistoryDuration(record, 0),
          LoadHistoryField(record + HistoryOpenOffsetField),
          LoadHistoryField(record + HistoryCloseOffsetField)};
}
