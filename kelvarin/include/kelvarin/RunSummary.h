#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvarin {

// How a run went, for a host's closing words. Plain data: the same facts
// as "run.json" in the archive, cut down to what a person reads.
struct RunSummary {
    struct Problem {
        std::string outcome;   // "missing", "denied", "failed", "timeout", "cancelled"
        std::string stage;     // "system", "browsers", "apps", "archive"
        std::string function;  // the step as "tool.log" names it
        std::string detail;    // what happened, in a few words
    };

    // Steps per outcome, in the order ok, empty, skipped, missing, denied,
    // failed, timeout, cancelled; outcomes no step had are left out.
    std::vector<std::pair<std::string, int>> counts;
    // Every step that was not ok, empty or skipped, in the order of the log.
    std::vector<Problem> problems;
    // Some read was refused (on a Mac, usually for want of Full Disk Access).
    bool anyDenied = false;
    // Of the archive file as written, 64 hex digits; empty without an archive.
    // When the archive was sealed for support, this is of the sealed file
    // (what support receives, what an upload confirms).
    std::string archiveSha256;
    // Only for a sealed archive: of the zip inside it, and the keys it was
    // sealed for ("FINGERPRINT (user id)"). "run.json" lies inside the zip
    // and cannot hold either.
    std::string innerZipSha256;
    std::vector<std::string> sealedFor;
};

}  // namespace kelvarin
