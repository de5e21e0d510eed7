#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/RunRecord.h"
#include "kelvarin/RunSummary.h"
#include "platform/TreeManifest.h"

namespace kelvarin {

// What the facade knows of a run beyond its steps.
struct RunFacts {
    std::string programVersion;  // the host's bundle version, as "tool.log" shows it
    std::string frameworkVersion;
    std::string partnerPrefix;
    std::string companyName;
    std::string collectedUser;
    std::string collectedHome;
    uint32_t effectiveUid = 0;
    std::string effectiveUser;
    std::chrono::milliseconds commandTimeout{0};
};

// The version of the layout below; raised when a field changes meaning or
// goes away (new fields do not raise it).
inline constexpr int kRunRecordSchema = 1;
inline constexpr const char* kRunRecordName = "run.json";

// The record as JSON: the run, its steps in the order of the log with their
// commands, and every item of the working folder.
nlohmann::ordered_json runRecordJson(const RunFacts& facts, const RunRecord& record,
                                     const std::vector<platform::ManifestEntry>& files,
                                     std::chrono::system_clock::time_point ended);

// Walks and hashes the working folder and writes "run.json" at its top.
// False when the file could not be written.
bool writeRunRecord(const std::string& workingDirectory, const RunFacts& facts,
                    const RunRecord& record);

// The record cut down to what a person reads.
RunSummary summarize(const RunRecord& record);

}  // namespace kelvarin
