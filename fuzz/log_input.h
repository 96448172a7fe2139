// The input of the line-reader fuzz targets, and their check of a reader
// against the byte-by-byte model of its rule. The input is an 8-byte header
// that shapes the log, then the log's own bytes. The header puts up to two
// blocks of filler before those bytes, ending a chosen distance before a
// block boundary, so that small inputs reach the readers' buffer ends; it
// cuts the log into pieces that arrive one after another, and sets how many
// bytes a host read gives and how often a read is interrupted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_failure.h"
#include "logscan/line_source.h"
#include "logscan/log_passes.h"
#include "tests/line_rules_testing.h"
#include "tests/log_scan_testing.h"
#include "tests/memory_host.h"

// Makes `log` the log a fuzz input describes.
void ShapeLogFromFuzzInput(MemoryFile& log, const uint8_t* data, size_t size);

// Runs the log a fuzz input describes through a Reader, as the log phase
// does, and fails the fuzz run at the first line that differs from the lines
// `rule` gives for the same log read in the same pieces, or when the log was
// opened to write.
template <LineSource Reader>
void CheckLineReaderAgainstRule(const uint8_t* data, size_t size,
                                std::vector<DeliveredLine> (*rule)(const RuleFill& fill)) {
  InstallMemoryHost();
  MemoryFile& log = AddMemoryFile("FUZZ.LOG");
  ShapeLogFromFuzzInput(log, data, size);
  PieceCursor ruleCursor;
  const std::vector<DeliveredLine> expected = rule([&log, &ruleCursor](char* into, size_t count) {
    return ReadLikeABlockRead(log, ruleCursor, into, count);
  });
  static Reader reader;
  PrepareLog(reader, log.name);
  OpenLog(reader);
  ShortString text;
  for (size_t i = 0;; ++i) {
    const bool readerHasLine = !AtLogEnd(reader);
    const bool ruleHasLine = i < expected.size();
    if (!readerHasLine || !ruleHasLine) {
      if (readerHasLine != ruleHasLine) {
        FuzzFailure(std::string(readerHasLine ? "the rule" : "the reader") +
                    " ends the log at line " + std::to_string(i));
      }
      break;
    }
    const uint64_t offset = ReadLogLine(reader, text);
    const std::string_view got = ShortStringView(text);
    if (offset != expected[i].offset || got != expected[i].text) {
      FuzzFailure("line " + std::to_string(i) + ": reader gives offset " + std::to_string(offset) +
                  " with " + std::to_string(got.size()) + " bytes, rule gives offset " +
                  std::to_string(expected[i].offset) + " with " +
                  std::to_string(expected[i].text.size()) + " bytes");
    }
  }
  ReleaseLogBuffer(reader);
  if (MemoryHostSoFar().misused) FuzzFailure("the log was opened to write");
}

// The texts a scan fuzz input chooses with its first byte, from those that
// the filter's search must not be fooled by.
LogScanTexts ScanTextsFromFuzzInput(uint8_t choice);

// Scans the log that a fuzz input (after its first byte, which chooses the
// texts) describes through a Reader, as the log phase does (ScanLog, whose
// one-core or split pass skips the lines that cannot open or close), and
// through the reference pass that examines every line, each from a fresh
// memory host; fails the fuzz run when their records differ.
template <LineSource Reader>
void CheckScanAgainstReference(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const LogScanTexts texts = ScanTextsFromFuzzInput(data[0]);
  std::vector<LogRecord> records[2];
  for (int pass = 0; pass < 2; ++pass) {
    InstallMemoryHost();
    MemoryFile& log = AddMemoryFile("FUZZ.LOG");
    ShapeLogFromFuzzInput(log, data + 1, size - 1);
    Reader reader;
    PrepareLog(reader, log.name);
    OpenLog(reader);
    const PlatformDate today = GetCurrentDate();
    LogRecordList list =
        pass == 0 ? ScanLog(reader, texts, today) : ScanLogByReference(reader, texts, today);
    for (LogCursor c = StartLogCursor(list); !LogCursorAtEnd(c); AdvanceLogCursor(c))
      records[pass].push_back(LogCursorRecord(c));
    ReleaseLogRecordList(list);
  }
  if (records[0].size() != records[1].size())
    FuzzFailure("the scan gives " + std::to_string(records[0].size()) + " records, the reference " +
                std::to_string(records[1].size()));
  for (size_t i = 0; i < records[0].size(); ++i) {
    const LogRecord& a = records[0][i];
    const LogRecord& b = records[1][i];
    if (a.openOffset != b.openOffset || a.closeOffset != b.closeOffset ||
        a.startTime != b.startTime || a.duration != b.duration)
      FuzzFailure("record " + std::to_string(i) + " differs from the reference's");
  }
}
