#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::inspect {

// What an archive's "run.json" says, read defensively: it came from a
// customer's machine. A field of the wrong type reads as absent; nothing
// of it is trusted beyond being text or a number.
struct RecordedFile {
    std::string path;
    std::string type;  // "file", "directory", "link", ...
    uint64_t size = 0;
    std::string sha256;      // files only
    std::string target;      // links only
    bool nameIsUtf8 = true;  // false when the record gave the name's bytes in hex
};

struct RecordedStep {
    std::string stage;
    std::string function;
    std::string product;
    std::string outcome;
    std::string detail;
    int64_t startMs = 0;
    int64_t durationMs = 0;
};

struct RecordedRun {
    int64_t schema = 0;
    std::string programVersion;
    std::string frameworkVersion;
    std::string partnerPrefix;
    std::string companyName;
    std::string osVersion;
    std::string collectedUser;
    std::string collectedHome;
    int64_t effectiveUid = -1;
    std::string effectiveUser;
    int64_t commandTimeoutSeconds = 0;
    std::string started;
    std::string ended;
    int64_t durationMs = 0;
    std::string fullDiskAccess;  // "granted", "denied", "unknown" or empty
    bool redacted = false;
    bool redactionFailed = false;
    uint64_t valuesHidden = 0;
    std::vector<std::string> leftOut;  // "path (reason)"
    std::string archiveFailure;
    std::vector<RecordedStep> steps;
    std::vector<RecordedFile> files;
};

// Bounds of what a record may hold; beyond them the record is refused.
struct RecordBounds {
    size_t maxSteps = 100000;
    size_t maxFiles = 1000000;
    size_t maxText = 64 * 1024;  // bytes of one text field
};

// The record, or nullopt with `error` saying why it cannot be used (not
// JSON, not an object, a schema this reader does not know, over a bound).
std::optional<RecordedRun> readRunRecord(std::string_view text, std::string& error,
                                         const RecordBounds& bounds = {});

}  // namespace kelvarin::inspect
