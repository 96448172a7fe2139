// A history file read for brel-inspect: opened for reading only and read
// front to back in chunks of the history phase's size, one 100-byte record at
// a time, then the trailing bytes that fill no record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "logscan/timestamp.h"
#include "platform/platform.h"

struct HistoryReader {
  std::string name;
  PlatformFile file;
  uint8_t* chunk = nullptr;  // HistoryChunkSize bytes, taken by OpenHistoryReader
  size_t held = 0;           // bytes the last read put in the chunk
  size_t next = 0;           // index in the chunk of the next record
  bool ended = false;        // a read came back short: no more reads
};

// Opens the named file for reading (the run ends on failure, naming it), at
// byte 0.
void OpenHistoryReader(HistoryReader& reader, const std::string& name);

// Reads the 2-byte signature and checks it: 100 when the file is shorter, 10
// when the word is not 241.
void CheckHistoryReaderSignature(HistoryReader& reader);

// Reads up to 2 bytes at the file's start into `head`, unchecked; returns how
// many there were.
size_t ReadHistoryHead(HistoryReader& reader, uint8_t (&head)[2]);

// The next whole record after the signature, or null when none is left; the
// bytes stay valid until the next call.
const uint8_t* NextHistoryRecord(HistoryReader& reader);

// The bytes after the last whole record, and their count: valid once
// NextHistoryRecord has returned null.
const uint8_t* HistoryTrailingBytes(const HistoryReader& reader, size_t& count);

// Closes the file and gives the chunk back.
void CloseHistoryReader(HistoryReader& reader);

// A record's fields as brel-inspect shows them.
struct HistoryFields {
  EpochSeconds start;
  int32_t duration;
  uint32_t openOffset;
  uint32_t closeOffset;
};
HistoryFields ReadHistoryFields(const uint8_t* record);
