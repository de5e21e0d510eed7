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
        // What the step is about, as progress names it ("dump(command:filename:)
        // kextstat", "collect() vpn"): the key of its words for a person.
        std::string stepKey;
        // The product the step collected for; empty for other steps.
        std::string product;
        // Cancelled: the step had started a tool when the stop cut it (its
        // output so far is kept), rather than never starting.
        bool started = false;
    };

    // Steps per outcome, in the order ok, empty, skipped, missing, denied,
    // failed, timeout, cancelled; outcomes no step had are left out.
    std::vector<std::pair<std::string, int>> counts;
    // Every step that was not ok, empty or skipped, in the order of the log.
    std::vector<Problem> problems;
    // Steps left out on purpose (outcome "skipped"), with why in `detail`.
    std::vector<Problem> skipped;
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
    // The run was stopped (by the host or its time limit) before its end.
    bool stopped = false;
    // Why no archive was written, when none was.
    enum class ArchiveFailure { None, Archiver, Save, Redaction, Sealing };
    ArchiveFailure archiveFailure = ArchiveFailure::None;
    // The failure in the system's words ("/usr/bin/zip ended with exit
    // status 12", "Permission denied").
    std::string archiveFailureDetail;
    // The folder the archive was to be saved in.
    std::string desktop;
};

}  // namespace kelvarin
