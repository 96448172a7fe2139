// Helpers for the whole-program tests of brel-inspect.
#include "tests/inspect_harness.h"

#include <filesystem>
#include <fstream>

#include "gtest/gtest.h"
#include "tests/byte_comparison.h"

const Program& BrelInspect() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const Program program{BREL_INSPECT_PATH, "", "brel-inspect", BREL_PROGRAM_RUNNER, ""};
  return program;
}

ProgramRun RunInspect(const std::string& directory, const std::vector<std::string>& args) {
  return RunProgram(BrelInspect(), args, {.directory = directory});
}

std::string HistoryBytes(const std::vector<HistoryRecordFields>& records,
                         const std::string& trailing) {
  std::string bytes("\xF1\x00", 2);
  for (size_t k = 0; k < records.size(); ++k) {
    std::string record(100, '\0');
    // Byte i of record k is (31k + 7i + 1) mod 256: byte 0 is 1 in record 0 and 32 in record 1.
    // The four words below are written over this pattern.
    for (int i = 0; i < 100; ++i) record[i] = static_cast<char>((k * 31 + i * 7 + 1) & 0xFF);
    PutWord(record, 8, static_cast<uint32_t>(records[k].start));
    PutWord(record, 12, static_cast<uint32_t>(records[k].duration));
    PutWord(record, 28, records[k].openOffset);
    PutWord(record, 32, records[k].closeOffset);
    bytes += record;
  }
  return bytes + trailing;
}

void ExpectFilesUnchanged(const std::string& directory,
                          const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    EXPECT_SAME_BYTES(ReadBytes(directory + "/" + name), bytes) << name << " changed";
  }
}

void WriteSparseLog(const std::string& path, const std::string& head, uint64_t size,
                    const std::string& tail) {
  WriteBytes(path, head);
  std::filesystem::resize_file(path, size);
  // Opening for reading as well keeps the bytes already there; with out alone the stream would
  // empty the file.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(size));
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

long PrintedCount(const std::string& out, const std::string& text) {
  const size_t end = out.find(text + "\r\n");
  if (end == std::string::npos) return -1;
  // In "\x0F 3 records matched" the text " records matched" is found at 3 and the marker at 0, so
  // the number is the one character at 2.
  const size_t start = out.rfind("\x0F ", end);
  return std::stol(out.substr(start + 2, end - start - 2));
}

std::string PredictedHistory(const std::string& before, const nlohmann::json& records) {
  std::string bytes = before;
  for (const nlohmann::json& record : records) {
    // Record 1 begins at 2 + 100 = 102, so its open offset goes to 130 and its close offset to
    // 134.
    const size_t at = 2 + 100 * record["index"].get<size_t>();
    PutWord(bytes, at + 28, record["open_offset"].get<uint32_t>());
    PutWord(bytes, at + 32, record["close_offset"].get<uint32_t>());
  }
  return bytes;
}
