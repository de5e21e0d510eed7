#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/RunRecord.h"
#include "kelvarin/Preflight.h"
#include "kelvarin/Redaction.h"
#include "kelvarin/RunSummary.h"
#include "platform/TreeManifest.h"

namespace kelvarin {

namespace redaction {
class Redactor;
}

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
    // What hiding personal data did; null when it was not asked for. Only
    // the counts and the items left out are recorded, never the mapping.
    const RedactionReport* redaction = nullptr;
    // The checks before the run; null when none were made.
    const PreflightReport* preflight = nullptr;
    // When no archive could be written: why, in the system's words.
    std::string archiveFailure;
    // Called once the record's own values went through the redactor and
    // before the folder is hashed, so what it writes into the log (the
    // counts of what was hidden) is in the log's digest.
    std::function<void()> afterHiding;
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

enum class RecordWrite {
    Written,
    Failed,         // the file could not be written
    HoldsPersonal,  // a personal value stayed even after masking: not written
};

// Walks and hashes the working folder and writes "run.json" at its top.
// With `hide` (the redactor that went over the working folder), every text
// value of the record goes through it too, so the record of a redacted run
// names only placeholders; a record that still holds a known value is not
// written.
RecordWrite writeRunRecord(const std::string& workingDirectory, const RunFacts& facts,
                           const RunRecord& record, redaction::Redactor* hide = nullptr);

// The record cut down to what a person reads.
RunSummary summarize(const RunRecord& record);

}  // namespace kelvarin
