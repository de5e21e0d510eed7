#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvarin/FinishedArchive.h"
#include "kelvarin/RunSummary.h"

namespace kelvarin {

struct RunContext;
namespace platform {
class PrivateFolder;
}
namespace redaction {
class Redactor;
}

// What the archive step asks of the run whose working folder it archives.
class ArchivedRun {
  public:
    virtual ~ArchivedRun() = default;
    // Hides personal data in the working folder: the redactor that did it,
    // or null when that could not be done safely.
    virtual std::unique_ptr<redaction::Redactor> redact() = 0;
    // Writes the run record into the working folder (through `hide` when
    // not null), naming `archiveFailure` when no archive was written.
    virtual void recordRun(redaction::Redactor* hide, const std::string& archiveFailure,
                           bool reportFailure) = 0;
    // The redactor met its last value: its counts and mapping are final.
    virtual void hidden(const redaction::Redactor& redactor) = 0;
};

struct ArchiveSettings {
    std::string workingDirectory;
    std::string desktop;
    std::string defaultStem;                // "<PREFIX>ProfilerTool_Output"
    std::optional<std::string> customName;  // a host's stem; a plain file name only
    bool redact = false;
    std::vector<std::string> encryptionKeys;  // none: the plain zip
    std::chrono::milliseconds commandTimeout{};
    bool stopped = false;  // the collection was stopped before its end
    // A root run's temporary folder that is not root's alone: nothing was
    // collected and nothing is written there. Empty: the place is trusted.
    std::string untrustedPlace;
    // Names the staging folder's fresh part; null: random (tests plant a
    // folder at a name they chose).
    std::function<std::string()> freshName;
};

// Why no archive was written.
struct ArchiveError {
    RunSummary::ArchiveFailure kind = RunSummary::ArchiveFailure::Archiver;
    std::string detail;  // the log's and the kept record's words
    // The summary's words, when it says less (its sentence already names
    // the stage); empty: `detail`.
    std::string summaryDetail;
};

struct ArchiveOutcome {
    // The archive written, or the name it was expected under.
    std::string path;
    std::optional<FinishedArchive> archive;  // set exactly when written
    std::string innerZipSha256;              // of the zip inside a sealed archive
    std::vector<std::string> sealedFor;
    std::optional<ArchiveError> error;  // set exactly when not written
    RunSummary summary;                 // the whole run's, archive included
};

// What a stage hands to the next, or why the step stops there.
template <typename T>
class Staged {
  public:
    Staged(T value) : value_(std::move(value)) {}
    Staged(ArchiveError error) : error_(std::move(error)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    T* operator->() { return &*value_; }
    ArchiveError& error() { return error_; }

  private:
    std::optional<T> value_;
    ArchiveError error_;
};

// The archive of one run's working folder: name, redact, stage, pack,
// hash, seal, save, summary. The zip (and the sealed file) are made in a
// private staging folder that its owner removes whatever happens; the
// working folder is removed only once the archive is saved, so a failed
// step keeps the collected data, its record naming the failure.
class ArchiveStep {
  public:
    ArchiveStep(RunContext& context, ArchivedRun& run, ArchiveSettings settings);

    ArchiveOutcome run();

  private:
    struct Handed;

    // The stages in turn; pack, hash, seal and save are functions of
    // their own in the source.
    std::string name() const;
    ArchiveOutcome noTrustedPlace(const std::string& stem) const;
    ArchiveOutcome redactionFailed(const std::string& stem);
    std::string expectedPath(const std::string& stem) const;
    ArchiveOutcome archive(const std::string& stem, redaction::Redactor* redactor);
    Staged<Handed> stageAndSave(const std::string& stem, redaction::Redactor* redactor);
    Staged<Handed> packHashSealSave(const platform::PrivateFolder& staging,
                                    const std::string& stem);
    RunSummary summary(const ArchiveOutcome& outcome) const;

    bool sealing() const { return !settings_.encryptionKeys.empty(); }
    std::string extension() const;

    RunContext& context_;
    ArchivedRun& run_;
    ArchiveSettings settings_;
};

}  // namespace kelvarin
