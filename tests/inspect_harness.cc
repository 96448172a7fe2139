// Helpers for the whole-program tests of brel-inspect.
#include "tests/inspect_harness.h"

#include <filesystem>
#include <fstream>

#include "gtest/gtest.h"

const Program& BrelInspect() {
  static const Program program{BREL_INSPECT_PATH, "", "brel-inspect"};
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
    EXPECT_EQ(ReadBytes(directory + "/" + name), bytes) << name << " changed";
  }
}

void WriteSparseLog(const std::string& path, const std::string& head, uint64_t size,
                    const std::string& tail) {
  WriteBytes(path, head);
  std::filesystem::resize_file(path, size);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(size));
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}
