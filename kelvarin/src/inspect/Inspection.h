#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "inspect/RunRecordReader.h"

namespace kelvarin::inspect {

// Bounds on a received archive. Beyond them the inspection stops with a
// clear message instead of spending the machine on a zip bomb.
struct Limits {
    uint64_t maxEntries = 200000;
    // One entry: what a multi-hour system log query may reach.
    uint64_t maxEntryBytes = 64ull << 30;
    uint64_t maxTotalBytes = 256ull << 30;
    // Larger entries must not inflate more than this many times: deflate
    // reaches about 1030 only on runs of one byte, text logs stay below 50.
    uint64_t bombRatio = 200;
    uint64_t bombFloorBytes = 64ull << 20;
    uint64_t maxRecordBytes = 256ull << 20;
    // Reports that are read for facts keep at most this much each.
    uint64_t maxReportBytes = 4ull << 20;
};

// How the inspection ended; exitStatus() maps it to the program's status.
enum class Verdict {
    Intact,      // every file of run.json is there and unaltered, nothing added
    Altered,     // files missing, altered or added
    Unchecked,   // no usable run.json: facts of what is there, nothing checked
    Sealed,      // an OpenPGP message: decrypt it first
    Unreadable,  // not a zip, or a zip libzip cannot read
    Refused,     // over a bound (a zip bomb, too many entries)
};
const char* verdictName(Verdict v);
int exitStatus(Verdict v);

// A line of the triage with the archive entry it comes from ("" for none).
struct Sourced {
    std::string text;
    std::string file;
};

struct FileProblem {
    std::string kind;  // "missing", "altered", "added"
    std::string path;  // relative to the run's folder, or the whole entry name
    std::string why;
    std::string entry;  // the archive entry, when there is one
};

struct StepFact {
    std::string outcome;
    std::string stage;
    std::string function;
    std::string product;
    std::string detail;
    std::string words;  // the outcome in words
};

struct ReportFact {
    std::string kind;  // "panic", "crash", "hang", "spin", "diagnostic"
    std::string date;  // "YYYY-MM-DD HH:MM:SS" from the report's name, or ""
    std::string process;
    std::string product;  // the product it implicates, or ""
    std::string file;     // entry name
};

struct ProductFact {
    std::string name;
    std::string installed;  // "yes", "no" or "unknown"
    Sourced version;        // "8.2.1 (/Library/…/KorvoGuard.app)"
    std::string collected;  // its collect() step's outcome, when recorded
    std::vector<Sourced> processes, launchItems, extensions, grants, logErrors;
    int crashes = 0, hangs = 0, panics = 0;
};

struct Extension {
    std::string browser, profile, identifier, name, version;
    std::string enabled;  // "yes", "no" or "" when the report does not say
    std::string file;
};

struct Inspection {
    std::string archive;  // the path given
    uint64_t archiveBytes = 0;
    Verdict verdict = Verdict::Unreadable;
    std::string message;  // why it stopped, for Sealed, Unreadable and Refused
    uint64_t entries = 0;
    std::string top;  // the run's folder inside the archive
    // Entries that are symbolic links: unpacked, they and every name below
    // them may lead out of the folder, so the page links none of them.
    std::set<std::string> links;

    // Integrity.
    bool checked = false;
    std::string uncheckedReason;
    uint64_t listed = 0;    // items run.json lists
    uint64_t verified = 0;  // of them, found and matching
    std::vector<FileProblem> problems;

    // What the archive tells.
    bool recorded = false;
    RecordedRun run;
    std::string runState;  // "complete", "stopped", "cut by a bound", "archive failed"
    std::vector<std::pair<std::string, int>> outcomeCounts;
    Sourced model, os, uptime, freeDisk, fullDiskAccess;
    std::vector<StepFact> steps;  // those that did not work
    std::vector<ProductFact> products;
    std::vector<ReportFact> reports;  // by date
    std::vector<Extension> extensions;
    std::vector<Sourced> adware;
    bool adwareScanned = false;
    std::vector<std::string> absent;  // reports the triage looked for and did not find
};

Inspection inspectArchive(const std::string& path, const Limits& limits = {});

}  // namespace kelvarin::inspect
