// Helpers for the whole-program tests of brel-inspect: running it, history
// files made from their records, and the check that no file changed.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/program_harness.h"

const Program& BrelInspect();

// Runs brel-inspect in `directory`.
ProgramRun RunInspect(const std::string& directory, const std::vector<std::string>& args);

// The fields of a history record that the tool reads or writes.
struct HistoryRecordFields {
  int32_t start;
  int32_t duration;
  uint32_t openOffset;
  uint32_t closeOffset;
};

// A history file: the signature, one record for each entry (its other bytes
// a pattern that differs from record to record), then `trailing`.
std::string HistoryBytes(const std::vector<HistoryRecordFields>& records,
                         const std::string& trailing);

// The count on a run's summary line "\x0F N" + `text`, or -1.
long PrintedCount(const std::string& out, const std::string& text);

// The history bytes a dry run predicts: `before` with each record's two
// offset fields set as the records of `match --format json` say.
std::string PredictedHistory(const std::string& before, const nlohmann::json& records);

// Expects each named file in `directory` to hold exactly the given bytes.
void ExpectFilesUnchanged(const std::string& directory,
                          const std::map<std::string, std::string>& files);

// Writes a sparse log: `head`, NULs up to `size`, then `tail`.
void WriteSparseLog(const std::string& path, const std::string& head, uint64_t size,
                    const std::string& tail);
